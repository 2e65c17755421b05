// Report 13: the host system's user log (QELZANDUUC.FDB). The log report lists the messages of a
// period grouped by user, then by day and application; the export counts, per message about
// reports, how often it was logged (of the chosen users and login, over the whole log) into the
// dBase table QELLOGREL.DBF in the program's folder, and offers to print that table.
//
// The export never deletes the old table first: the new one is written to QELLOGREL.DBF.tmp
// beside it and takes its place (one rename) only when it is complete, so that a failure (disk
// full, a folder that cannot be written) leaves the old table exactly as it was. Answering no to
// the replace question touches nothing.

#include "framework/clock/Clock.h"
#include "framework/errors/ErrorReport.h"
#include "framework/filters/FilterFields.h"
#include "framework/messages/DialogGateway.h"
#include "framework/messages/Messages.h"
#include "framework/messages/TeBitBtn2.h"
#include "framework/messages/WaitWindow.h"
#include "framework/reportrun/ReportRun.h"
#include "framework/reportwindow/ReportWindow.h"
#include "platform/dbf/DbfTable.h"
#include "platform/dbf/DbfWriter.h"
#include "platform/report/Report.h"
#include "shareddata/Tsdm1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QSqlError>
#include <QSqlQuery>

#include <filesystem>
#include <memory>

namespace kavim::reports::log {

using namespace kavim::reportwindow;

namespace {

const char *const kTable = "QELLOGREL.DBF";

// The period: two date edits, today and tomorrow when the window opens; the days are compared
// on the first 8 characters of the log's timestamp ("yyyymmdd").
struct LogPeriod {
    const char *ini;
    const char *fim;

    void create(FilterForm &form) const
    {
        auto *a = new DateEdit;
        auto *b = new DateEdit;
        a->setObjectName(QString::fromLatin1(ini));
        b->setObjectName(QString::fromLatin1(fim));
        form.addPair("Filtro por Data:", "Inicial:", a, "Final:", b);
    }
    void configure(ReportWindow &w) const
    {
        const QDate today = Clock::today();
        w.dateEdit(ini)->setDate(today);
        w.dateEdit(fim)->setDate(today.addDays(1));
    }
    bool addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &) const
    {
        const QDate a = w.date(ini), b = w.date(fim);
        if (!a.isValid() || !b.isValid())
            return true;
        sql.addCondition(" and (novadata between ? and ?)  ");
        sql.bindText(a.toString(QStringLiteral("yyyyMMdd")));
        sql.bindText(b.toString(QStringLiteral("yyyyMMdd")));
        return true;
    }
    QStringList controlNames() const { return {QLatin1String(ini), QLatin1String(fim)}; }
};

// The login: typed, or taken from the user the lookup returns.
struct LoginFilter {
    const char *name;
    const char *condition; // one placeholder, bound as text

    void create(FilterForm &form) const
    {
        auto *e = new ButtonEdit;
        e->setObjectName(QString::fromLatin1(name));
        form.addWide("Filtro por Login:", e, "Login:");
    }
    void configure(ReportWindow &w) const
    {
        ButtonEdit *e = w.edit(name);
        e->setClickKey(Qt::Key_F8);
        QObject::connect(e, &widgets::MaskedEdit::buttonClicked, &w, [&w, e] {
            const QString id = filters::evtBtnPesquisa(QStringLiteral("UCTABUSERS"), QString(), &w.query(0));
            if (id.trimmed().isEmpty())
                return;
            if (!sdm1)
                return;
            QSqlQuery q(sdm1->conUserControl);
            q.prepare(QStringLiteral(" select UCLOGIN from UCTABUSERS where UCIDUSER = cast(? as bigint)"));
            q.addBindValue(id.trimmed().toLongLong());
            if (!q.exec())
                throw errors::DatabaseError(q.lastError());
            if (q.next() && !q.value(0).toString().trimmed().isEmpty())
                e->setText(q.value(0).toString().trimmed());
        });
    }
    bool addCondition(const ReportWindow &w, SqlBuilder &sql, FilterProblem &) const
    {
        const QString login = w.text(name);
        if (login.trimmed().isEmpty())
            return true;
        sql.addCondition(condition);
        sql.bindText(login);
        return true;
    }
    QStringList controlNames() const { return {QLatin1String(name)}; }
};

enum Filter { PeriodFilter, UserFilter, LoginFilterIndex };

// The export's question boxes: the platform's box with Yes and No and its own caption.
bool ask(const QString &text, const QString &caption)
{
    std::unique_ptr<QMessageBox> box(criaMensagem(text, tmAviso, QMessageBox::Yes | QMessageBox::No));
    box->setWindowTitle(caption);
    return messages::execDialog(*box, caption, text, messages::DialogKind::Question,
                                {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No}) == QMessageBox::Yes;
}

// The access counts per report message of the chosen users and login (the whole log).
bool exportSql(ReportWindow &w, SqlBuilder &sql)
{
    sql.add("select msg, count (*) qtde from uclog u inner join uctabusers uc on uc.uciduser = u.iduser where "
            "(lower(msg) like '%relatório%' or lower(msg) like '%relatorio%' )");
    const Filters &filters = w.definition().filters;
    PlainRange users = *filters[UserFilter].as<PlainRange>();
    users.condition = " and (uc.uciduser between cast(? as bigint) and cast(? as bigint))";
    LoginFilter login = *filters[LoginFilterIndex].as<LoginFilter>();
    login.condition = " and (uc.uclogin = ? ) ";
    FilterProblem problem;
    if (!users.addCondition(w, sql, problem) || !login.addCondition(w, sql, problem)) {
        exibeMensagem(problem.message, tmAviso, QMessageBox::Ok);
        if (auto *c = w.findChild<QWidget *>(problem.control))
            c->setFocus(Qt::OtherFocusReason);
        return false;
    }
    sql.add(" group by msg order by qtde desc ");
    return true;
}

// The export table's printout: the table as written, read back with the dBase reader.
void printExport(ReportWindow &w, const QString &path)
{
    report::ClientDataset &rows = w.dataset(2);
    rows.setColumns({});
    rows.addColumn(QStringLiteral("NOME_EMP"), QMetaType::QString);
    rows.addColumn(QStringLiteral("COPIA"), QMetaType::QString);
    rows.addColumn(QStringLiteral("MODULO"), QMetaType::QString);
    rows.addColumn(QStringLiteral("QTDE_ACESSO"), QMetaType::LongLong);
    try {
        auto table = dbf::DbfTable::open(path);
        dbf::DbfScanner scan(*table);
        while (scan.next()) {
            QVariantList values;
            for (int i = 0; i < 4; ++i)
                values << table->value(scan.record(), i);
            rows.appendRow(values);
        }
    } catch (const dbf::DbfError &e) {
        exibeMensagem(e.message(), tmErro, QMessageBox::Ok);
        return;
    }
    reportrun::ReportRun run;
    run.report = &w.report(1);
    run.hasRecords = [] { return true; };
    reportrun::run(run, &w);
}

void exportLog(ReportWindow &w)
{
    const QString target = QDir(sdm1 ? sdm1->homeDir() : QString()).filePath(QLatin1String(kTable));
    if (QFileInfo::exists(target) &&
        !ask(QStringLiteral("Já existe um log do sistema. Deseja substituí-lo?"), QStringLiteral("Aviso")))
        return;
    SqlBuilder sql;
    if (!exportSql(w, sql))
        return;

    // The new table, beside the old one until it is complete.
    const QString temp = target + QStringLiteral(".tmp");
    std::unique_ptr<dbf::DbfWriter> table;
    try {
        dbf::DbfWriterOptions options;
        options.overwrite = true;
        options.syncEachRecord = false;
        table = dbf::DbfWriter::create(temp,
                                       {{QStringLiteral("NOME_EMP"), 'C', 50},
                                        {QStringLiteral("COPIA"), 'C', 6},
                                        {QStringLiteral("MODULO"), 'C', 150},
                                        {QStringLiteral("QTDE_ACESSO"), 'N', 9, 0}},
                                       options);
    } catch (const dbf::DbfError &) {
        QFile::remove(temp);
        exibeMensagem(QStringLiteral("Erro ao criar a tabela QELLOGREL.DBF!"), tmErro, QMessageBox::Ok);
        return;
    }

    exibeAguarde(QStringLiteral("Exportando Log de Relatórios Acessados..."));
    bool empty = false;
    try {
        QSqlQuery q(sdm1->conUserControl);
        q.setForwardOnly(true);
        if (!q.prepare(sql.text()))
            throw errors::DatabaseError(q.lastError());
        for (const QVariant &v : sql.values())
            q.addBindValue(v);
        if (!q.exec())
            throw errors::DatabaseError(q.lastError());
        const QString company = sdm1->VGB_NomeEmpresa;
        int count = 0;
        while (q.next()) {
            table->append({company, QStringLiteral("KAVIM"), q.value(0).toString(), q.value(1).toLongLong()});
            ++count;
        }
        table->close();
        table.reset();
        empty = count < 1;
    } catch (const std::exception &e) {
        table.reset();
        QFile::remove(temp);
        exibeAguarde(QString());
        simpleMessage(QStringLiteral("Ocorreu o seguinte erro ao tentar expoertar o log: ") +
                      QString::fromUtf8(e.what()));
        return;
    }
    // The complete table takes the old one's place in one step.
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(temp).toStdString(), QFile::encodeName(target).toStdString(), ec);
    exibeAguarde(QString());
    if (ec) {
        QFile::remove(temp);
        exibeMensagem(QStringLiteral("Erro ao excluir a tabela QELLOGREL.DBF!"), tmErro, QMessageBox::Ok);
        return;
    }
    if (empty) {
        exibeMensagem(QStringLiteral("Nenhum registro encontrado!"), tmInformacao, QMessageBox::Ok);
        return;
    }
    if (ask(QStringLiteral("Log exportado com sucesso! Deseja imprimi-lo?"), QStringLiteral("Imprimir Log")))
        printExport(w, target);
}

void created(ReportWindow &w)
{
    w.closeButton()->setObjectName(QStringLiteral("btn2"));
    // The log and its users live in the user-control database.
    if (sdm1)
        w.query(0) = QSqlQuery(sdm1->conUserControl);
}

void buttons(ReportWindow &w, QHBoxLayout &row)
{
    auto *b = new TeBitBtn2(&w);
    b->setObjectName(QStringLiteral("btnExp"));
    b->setCaption(QStringLiteral("&Exportar"));
    b->setHint(QStringLiteral("Inclui o registro atual."));
    b->setMinimumSize(90, 44);
    row.addWidget(b);
    QObject::connect(b, &QPushButton::clicked, &w, [&w] { exportLog(w); });
}

bool afterLoad(ReportWindow &w)
{
    if (!w.dataset(0).isEmpty())
        w.load(SqlBuilder(QStringLiteral("select empresa from dadossis")), 1);
    return true;
}

void variables(ReportWindow &w, report::Report &r)
{
    r.setVariableText(QStringLiteral("periodo"), w.text("edtdateini") + QStringLiteral(" a ") + w.text("edtdatefim"));
}

} // namespace

extern const ReportWindowDefinition relCadLog = {
    .number = 13,
    .windowClass = "TfrmRelCadlog",
    .caption = "Log Sistema",
    .runButton = "btn1",
    .templates = {{":/templates/RelCadLog.json", "frxReport1"}, {":/templates/RelCadLogExport.json", "frxLog"}},
    .datasets = {{.name = "Dados"},
                 {.name = "Emp", .query = "sql_emp", .clientDataset = "cds_emp"},
                 {.name = "frxDBDataset1", .query = "ibqLog", .clientDataset = "cdsLog"}},
    .focus = "edtdateini",
    .filters = {LogPeriod{.ini = "edtdateini", .fim = "edtdatefim"},
                PlainRange{.ini = "edtuserini",
                           .fim = "edtuserfim",
                           .labelIni = "Inicial:",
                           .labelFim = "Final:",
                           .condition = " and (uciduser between cast(? as bigint) and cast(? as bigint))",
                           .lookup = "UCTABUSERS",
                           .group = "Filtro por Usuário:"},
                LoginFilter{.name = "edt_logar", .condition = " and ( uclogin = ? ) "}},
    .baseSql = "select * from( select tu.uciduser,tu.ucusername,tu.uclogin,ul.nivel, ul.applicationid,ul.msg,\n"
               "Substring (ul.data from 7 for 2)||'/'||Substring (ul.data from 5 for 2)||+'/'||Substring (ul.data "
               "from 1 for 4) as datacerta,\n"
               "substring(ul.data from 1 for 8)novadata,\n"
               "substring(ul.data from 9 for 2 )||':'||substring(ul.data from 11 for 2 )||':'||substring(ul.data "
               "from 13 for 2 ) Hora\n"
               "from uctabusers tu inner join uclog ul on tu.uciduser = ul.iduser ) as tp where 1=1",
    .closingSql = " order by uciduser, novadata,applicationid,hora desc",
    .noRecords = {"Nenhum Arquivo Encontrado", NoRecordsKind::StandardWarning},
    .companyVariable = false,
    .waitText = "aguarde",
    .hooks = {.created = created, .buttons = buttons, .afterLoad = afterLoad, .variables = variables},
};

} // namespace kavim::reports::log
