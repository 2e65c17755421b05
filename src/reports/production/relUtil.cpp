/*
 * Helpers shared by the production reports, over a production and an ERP database. A fixed table
 * maps each operation code to its production table, flagged for the short list; the lookups read
 * it, and the rework functions use it to find which pass of a tire holds an operation. On the ERP
 * side, sqlFichasFaturadas writes the statement that fills #temporario, carregaFichasFaturadas
 * runs it and narrows the filter to the cards found, and cruzaComFaturados indexes ERP rows by key
 * to fill or drop dataset rows. A problem is either shown through mensagem and turned into an
 * empty or zero result, or thrown as Erro.
 */
#include "relUtil.h"

#include "framework/helpers/ValueHelpers.h"
#include "framework/messages/Messages.h"
#include "platform/dbf/SqlDialect.h"
#include "platform/report/ClientDataset.h"
#include "shareddata/Tsdm1.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>

namespace relUtil {

namespace {

// A function-local static, so every helper shares one message sink; it starts as simpleMessage,
// and setMensagem replaces it.
std::function<void(const QString &)> &mensagemFn()
{
    static std::function<void(const QString &)> fn = [](const QString &t) { simpleMessage(t); };
    return fn;
}

void mensagem(const QString &texto)
{
    mensagemFn()(texto);
}

// One row of kOperacoes: the code, its production table, and whether the short list holds it.
struct Operacao {
    int codigo;
    const char *tabela;
    bool curta;
};

// Operation code, its table, and whether the short list has it.
constexpr Operacao kOperacoes[] = {
    {100, "OP_CADPNEU", false},  {130, "OP_EXAMINI", true},  {140, "OP_RECEXAMINI", true},
    {150, "OP_RASPA", true},     {160, "OP_CANCINT", true},  {170, "OP_ESCARE", true},
    {180, "OP_PREPMANC", true},  {190, "OP_APLIMANC", true}, {195, "OP_EMISETQ", false},
    {200, "OP_PREPBANDA", true}, {220, "OP_EXAMINT1", true}, {230, "OP_APLICOLA", true},
    {250, "OP_EXAMINT2", true},  {260, "OP_EXTRUS", true},   {265, "OP_APLIC_LIG", true},
    {270, "OP_COBERTURA", true}, {280, "OP_EXAMINT3", true}, {285, "OP_MONTAVULCA", true},
    {290, "OP_VULCA", true},     {310, "OP_INIAUTO", false}, {320, "OP_ENCAUTCLA", true},
    {350, "OP_EXAMFIM", true},   {360, "OP_CADPNEU", false},
};

// An invalid (default) database means sdm1's production connection, so a caller that passes none
// needs sdm1 to exist.
QSqlDatabase producao(QSqlDatabase db)
{
    return db.isValid() ? db : sdm1->conLocal;
}
// The same fallback on the ERP side, to sdm1's conDBFlocal connection.
QSqlDatabase erpDb(QSqlDatabase db)
{
    return db.isValid() ? db : sdm1->conDBFlocal.database();
}

// One bound of a date filter, trimmed and read as dd/MM/yyyy; any other text throws Erro, which
// reaches the caller of sqlFichasFaturadas.
QDate dataDoFiltro(const QString &texto)
{
    const QDate d = QDate::fromString(kavim::trim(texto), QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid())
        throw Erro(QStringLiteral("\"%1\" não é uma data válida").arg(texto));
    return d;
}

// Tire bound for the ERP: the text is trimmed, read as a whole number and passed to zerosEsquerda
// with width 7, which is the same call cruzaComFaturados makes for 'Z' keys of width 7. Text that
// is not a number throws Erro.
QString codigoPneu7(const QString &texto)
{
    bool ok = false;
    const qlonglong n = kavim::trim(texto).toLongLong(&ok);
    if (!ok)
        throw Erro(QStringLiteral("\"%1\" não é um código de pneu válido").arg(texto));
    return kavim::zerosEsquerda(7, 0, double(n));
}

// The text form used for keys and range values. Null gives an empty text. A whole double below
// 1e15 in size is written through qlonglong, so 880.0 gives "880" with no decimal part.
QString textoDoValor(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == std::floor(d) && std::abs(d) < 1e15)
            return QString::number(qlonglong(d));
    }
    return v.toString();
}

// A value of the ERP side as the target column takes it. The SQL engine gives ERP dates as ISO
// texts ("2024-05-02", date-times "2024-05-02 14:05:09"); the ERP engine gives them in its date
// format, dd/MM/yyyy, so that is what a text column receives; a date column gets the date.
QVariant valorDoErp(const QString &texto, QMetaType::Type tipo)
{
    // Only text shaped like an ISO date or date-time is taken as a date. Anything else, or a shape
    // that is not a real date, passes through unchanged.
    const bool data = (texto.size() == 10 || texto.size() == 19) && texto[4] == u'-' && texto[7] == u'-';
    if (!data)
        return texto;
    const QDate d = QDate::fromString(texto.left(10), Qt::ISODate);
    if (!d.isValid())
        return texto;
    const QString hora = texto.mid(10); // "" or " hh:mm:ss"
    switch (tipo) {
    case QMetaType::QString:
        return d.toString(QStringLiteral("dd/MM/yyyy")) + hora;
    case QMetaType::QDate:
        return d;
    case QMetaType::QDateTime:
        // mid(1) drops the space before the time; a bare date becomes midnight.
        return QDateTime(d, hora.isEmpty() ? QTime(0, 0) : QTime::fromString(hora.mid(1), Qt::ISODate));
    default:
        return texto;
    }
}

} // namespace

// An empty function restores the default simpleMessage sink, so the sink is never left empty.
void setMensagem(std::function<void(const QString &)> fn)
{
    mensagemFn() = fn ? std::move(fn) : [](const QString &t) { simpleMessage(t); };
}

// Only short-list entries answer. Text that is not a number, or a code flagged out of the short
// list, gives an empty text with no message. For example, "195" gives empty here, while
// retornaNomeTabelaDB(195) gives OP_EMISETQ.
QString retornaTabelaOperacao(const QString &codigo)
{
    bool ok = false;
    const int c = kavim::trim(codigo).toInt(&ok);
    if (!ok)
        return {};
    for (const auto &o : kOperacoes)
        if (o.codigo == c && o.curta)
            return QString::fromLatin1(o.tabela);
    return {};
}

// Any entry answers, taking the first match in table order, so 100 and 360 both give OP_CADPNEU.
// An unknown code shows a message and gives an empty text.
QString retornaNomeTabelaDB(int codigo)
{
    for (const auto &o : kOperacoes)
        if (o.codigo == codigo)
            return QString::fromLatin1(o.tabela);
    mensagem(QStringLiteral("Erro ao executar a função retornaNomeTabelaDB!"));
    return {};
}

QList<int> operacoesListaCurta()
{
    QList<int> out;
    for (const auto &o : kOperacoes)
        if (o.curta)
            out << o.codigo;
    return out;
}

QList<int> operacoesListaLonga()
{
    QList<int> out;
    for (const auto &o : kOperacoes)
        out << o.codigo;
    return out;
}

// Every failure (a code that is not a number, a prepare or exec error, no row) shows a message and
// returns 0, the same value a tire on pass 0 gives.
int retornaReprocessoPneu(const QString &codPneu, QSqlDatabase db)
{
    static const QString naoEncontrado =
        QStringLiteral("Erro código do pneu não encontrado ao analisar situação reprocesso!");
    bool ok = false;
    const qlonglong codigo = kavim::trim(codPneu).toLongLong(&ok);
    if (!ok) {
        mensagem(naoEncontrado);
        return 0;
    }
    QSqlQuery q(producao(db));
    if (!q.prepare(QStringLiteral(" SELECT REPROCESSO FROM OP_CADPNEU WHERE COD_PNEU = ?"))) {
        mensagem(q.lastError().text());
        return 0;
    }
    q.addBindValue(codigo);
    if (!q.exec()) {
        mensagem(q.lastError().text());
        return 0;
    }
    if (!q.next()) {
        mensagem(naoEncontrado);
        return 0;
    }
    return q.value(0).toInt();
}

// The query is returned even when prepare or exec failed, after the message has been shown;
// callers check isActive to tell. Values bind to the "?" marks in list order.
std::unique_ptr<QSqlQuery> criaQuerySql(const QString &sql, const QVariantList &valores, QSqlDatabase db)
{
    auto q = std::make_unique<QSqlQuery>(producao(db));
    bool ok = q->prepare(sql);
    if (ok) {
        for (const QVariant &v : valores)
            q->addBindValue(v);
        ok = q->exec();
    }
    if (!ok)
        mensagem(QStringLiteral("Erro ao executar a função criaQuerySql. Detalhes:") + QChar(u'\r') +
                 q->lastError().text());
    return q;
}

// An unknown operation gives false after retornaNomeTabelaDB's message. Otherwise the result is
// true when the operation's table has a row for this tire in exactly this pass.
bool existeOperacaoReprocesso(int codOperacao, qint64 codPneu, int reprocesso, QSqlDatabase db)
{
    const QString tabela = retornaNomeTabelaDB(codOperacao);
    if (tabela.isEmpty())
        return false;
    // the table name comes from the fixed list above, the values are bound
    const QString sql = QStringLiteral("SELECT COD_PNEU FROM %1 WHERE COD_PNEU = ? AND REPROCESSO = ?").arg(tabela);
    const QVariantList valores = {QVariant(qlonglong(codPneu)), QVariant(reprocesso)};
    auto q = criaQuerySql(sql, valores, db);
    // criaQuerySql has already shown a message for the first failure; the retry runs the prepared
    // statement again.
    if (!q->isActive()) {
        // opened a second time: this error goes up to the caller
        if (!q->exec())
            throw Erro(q->lastError().text());
    }
    const bool existe = q->next();
    liberaQuery(q);
    return existe;
}

// After the reset, pending events are processed when a QCoreApplication exists. An empty pointer
// is only given the event pass.
void liberaQuery(std::unique_ptr<QSqlQuery> &query)
{
    query.reset();
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Walks from the tire's current pass down to 0 and returns the first pass whose operation table
// holds the tire. With current pass 2 and the operation only in pass 1, passes 2 and then 1 are
// checked, giving 1 with verificacoes 2. Finding it in no pass also gives 0, the same as finding
// it in pass 0.
int reprocessoDaOperacao(int codOperacao, const QString &codPneu, QSqlDatabase db, int *verificacoes)
{
    int checks = 0;
    const int atual = retornaReprocessoPneu(codPneu, db);
    // Read without a check: retornaReprocessoPneu has already shown a message for a code that is
    // not a number, and this line then gives 0.
    const qint64 codigo = kavim::trim(codPneu).toLongLong();
    int resposta = 0;
    for (int passe = atual; passe >= 0; --passe) {
        ++checks;
        if (existeOperacaoReprocesso(codOperacao, codigo, passe, db)) {
            resposta = passe;
            break;
        }
    }
    if (verificacoes)
        *verificacoes = checks;
    return resposta;
}

// Writes the ERP statement that fills #temporario with the cards, their invoice columns and a
// discount share. Each bound pair adds its two values to valores in the same order as its "?"
// marks. Customer, design and measure values are right-aligned to 5, tire codes go through
// codigoPneu7, and dates go through dataDoFiltro, which may throw.
QString sqlFichasFaturadas(const TFiltroFaturados &f, bool somenteFaturados, QVariantList *valores)
{
    QStringList sql = {
        QStringLiteral("  select"),
        QStringLiteral("  p.*,ser.data_nf,ser.no_reg NFserv,s.data_nf dt_nfProd,/*p.codigo_fic,/* p.codcli_fic,"),
        QStringLiteral("  c.promot_cli, p.proces_fic,"),
        QStringLiteral("  p.medi_fic,      p.desen_fic,"),
        QStringLiteral("       p.vrreca_fic,*/"),
        QStringLiteral("  cast(ser.no_reg as sql_varchar) no_nf,      p.ser_no_nf,"),
        QStringLiteral("  ("),
        QStringLiteral("   (vrm1_fic*qtdm1_fic)+"),
        QStringLiteral("   (vrm2_fic*qtdm2_fic)+"),
        QStringLiteral("   (vrm3_fic*qtdm3_fic)+"),
        QStringLiteral("   (vrm4_fic*qtdm4_fic)+"),
        QStringLiteral("   (vrm5_fic*qtdm5_fic)+"),
        QStringLiteral("   (vrm6_fic*qtdm6_fic)"),
        QStringLiteral("   )conserto,"),
        QStringLiteral("   iif((ser.VR_DESC+ser.VRTOTAL_NF)<1,0,"),
        QStringLiteral("  (ser.VR_DESC / (ser.VR_DESC+ser.VRTOTAL_NF) )*"),
        QStringLiteral("  (p.vrreca_fic+  p.VRM1_FIC*p.QTDM1_FIC + p.VRM2_FIC*p.QTDM2_FIC + p.VRM3_FIC*p.QTDM3_FIC + "
                       "p.VRM4_FIC*p.QTDM4_FIC"),
        QStringLiteral("  + p.VRM5_FIC*p.QTDM5_FIC + p.VRM6_FIC*p.QTDM6_FIC  )) desconto"),
        QStringLiteral("  into #temporario"),
        QStringLiteral("  from sifichap p"),
        QStringLiteral("  inner join clientes c    on c.codigo_cli   = p.codcli_fic"),
        QStringLiteral("  left join siestpro pro  on pro.codigo_pro = c.promot_cli"),
        QStringLiteral("  left join sinf s        on s.codigo_nf    = p.no_nf and s.serie_nf = p.ser_no_nf and p.no_nf "
                       "is not null and s.nf_can<>'S'"),
    };
    // The inner join keeps only cards that have a service invoice; the left join also keeps the
    // others, with empty invoice columns.
    sql << (somenteFaturados
                ? QStringLiteral("  inner join sinfserv ser on ser.no_nf_reg = p.no_nf and ser.serie_nf = p.ser_no_nf")
                : QStringLiteral("  left join sinfserv ser on ser.no_nf_reg = p.no_nf and ser.serie_nf = p.ser_no_nf"));
    QString where = QStringLiteral(" where 1=1");
    QVariantList v;
    // A pair counts only when both ends are filled; one end alone adds nothing.
    auto par = [](const QString &a, const QString &b) { return !a.isEmpty() && !b.isEmpty(); };
    if (par(f.minCli, f.maxCli)) {
        where += QStringLiteral(" and c.codigo_cli between ? and ?");
        v << kavim::alinhaDireita(kavim::trim(f.minCli), 5) << kavim::alinhaDireita(kavim::trim(f.maxCli), 5);
    }
    if (par(f.minPneu, f.maxPneu)) {
        where += QStringLiteral(" and p.codigo_fic between ? and ?");
        v << codigoPneu7(f.minPneu) << codigoPneu7(f.maxPneu);
    }
    if (par(f.minDesenho, f.maxDesenho)) {
        where += QStringLiteral(" and p.desen_fic between ? and ?");
        v << kavim::alinhaDireita(kavim::trim(f.minDesenho), 5) << kavim::alinhaDireita(kavim::trim(f.maxDesenho), 5);
    }
    if (par(f.minMed, f.maxMed)) {
        where += QStringLiteral(" and p.medi_fic between ? and ?");
        v << kavim::alinhaDireita(kavim::trim(f.minMed), 5) << kavim::alinhaDireita(kavim::trim(f.maxMed), 5);
    }
    // With the left join, a card with no service invoice has no data_nf, so a date range leaves it
    // out as well.
    if (par(f.minDt, f.maxDt)) {
        where += QStringLiteral("  and ser.data_nf between ? and ?");
        v << dataDoFiltro(f.minDt) << dataDoFiltro(f.maxDt);
    }
    sql << where << QStringLiteral("  order by p.codigo_fic");
    if (valores)
        *valores = v;
    return sql.join(u'\n');
}

// Runs the statement on the ERP connection, then opens the filled #temporario, which lives on that
// connection; the caller must keep the connection open while reading the returned query. When
// cards exist, filtro is overwritten with their lowest and highest values, so a typed tire range
// wider than the cards found shrinks to the codes present. Every failure throws Erro.
std::unique_ptr<QSqlQuery> carregaFichasFaturadas(TFiltroFaturados &filtro, bool somenteFaturados, QSqlDatabase erpIn)
{
    const QSqlDatabase erp = erpDb(erpIn);
    QVariantList valores;
    const QString texto = kavim::dbf::translateErpSql(sqlFichasFaturadas(filtro, somenteFaturados, &valores));
    QSqlQuery cria(erp);
    if (!cria.prepare(texto))
        throw Erro(cria.lastError().text());
    for (const QVariant &v : valores)
        cria.addBindValue(v);
    if (!cria.exec())
        throw Erro(cria.lastError().text());
    // Releases the creating statement's result before the same connection runs the next
    // statements.
    cria.finish();

    // the rows of #temporario, in the order they were selected (by tire code)
    auto fichas = std::make_unique<QSqlQuery>(erp);
    if (!fichas->exec(kavim::dbf::translateErpSql(QStringLiteral("select * from #temporario order by rowid"))))
        throw Erro(fichas->lastError().text());
    if (!fichas->next())
        return fichas; // no cards: the filter keeps its values
    // The peek moved the query onto its first row; going back before it lets the caller's first
    // next() read that row.
    fichas->seek(QSql::BeforeFirstRow);

    QSqlQuery faixas(erp);
    const QString sqlFaixas =
        QStringLiteral(" select max(codigo_fic)maxP,min(codigo_fic)minP,max(codcli_fic)maxC,min(codcli_fic)minC,\n"
                       "        "
                       "max(medi_fic)maxM,min(medi_fic)minM,max(desen_fic)maxDesen,min(desen_fic)minDesen,max(data_nf)"
                       "maxDt,min(data_nf)minDt\n"
                       " from #temporario;");
    if (!faixas.exec(kavim::dbf::translateErpSql(sqlFaixas)))
        throw Erro(faixas.lastError().text());
    if (faixas.next()) {
        auto texto = [&](const char *campo) { return textoDoValor(faixas.value(QLatin1String(campo))); };
        // A date in ISO form becomes dd/MM/yyyy, the form dataDoFiltro reads back; anything else
        // keeps its text form.
        auto data = [&](const char *campo) {
            const QVariant v = faixas.value(QLatin1String(campo));
            const QDate d = QDate::fromString(v.toString(), Qt::ISODate);
            return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : textoDoValor(v);
        };
        // Every bound is replaced, including measure and design, which the typed filter may have
        // left empty.
        filtro.minPneu = texto("minP");
        filtro.maxPneu = texto("maxP");
        filtro.minCli = texto("minC");
        filtro.maxCli = texto("maxC");
        filtro.minMed = texto("minM");
        filtro.maxMed = texto("maxM");
        filtro.minDesenho = texto("minDesen");
        filtro.maxDesenho = texto("maxDesen");
        filtro.minDt = data("minDt");
        filtro.maxDt = data("maxDt");
    }
    return fichas;
}

// Checks every named column first, then indexes the ERP rows by key and walks the dataset once. A
// matched row gets the ERP values written into destino. An unmatched row is dropped when
// deletaSemMatch is set. The dataset is left on its first row. Keys depend on tipoChave: 'Z' pads
// a number to largura with zerosEsquerda, 'P' right-aligns to largura, and any other value uses
// the text as it stands.
void cruzaComFaturados(kavim::report::ClientDataset &dados, QSqlQuery &erp, bool deletaSemMatch, int largura,
                       QChar tipoChave, const QStringList &origem, const QStringList &destino, const QString &chaveErp,
                       const QString &chaveDados)
{
    // Copying needs both lists; origem entries beyond destino's count are never read.
    const bool copia = !origem.isEmpty() && !destino.isEmpty();
    if (copia && origem.size() < destino.size())
        throw Erro(QStringLiteral("cruzaComFaturados: %1 campos de origem para %2 de destino")
                       .arg(origem.size())
                       .arg(destino.size()));
    if (dados.columnIndex(chaveDados) < 0)
        throw Erro(QStringLiteral("Campo %1 não encontrado no conjunto de dados").arg(chaveDados));
    if (copia)
        for (const QString &d : destino)
            if (dados.columnIndex(d) < 0)
                throw Erro(QStringLiteral("Campo %1 não encontrado no conjunto de dados").arg(d));

    // the ERP result, read once: the first row of each key, with the source texts
    const QSqlRecord rec = erp.record();
    const int chave = rec.indexOf(chaveErp);
    if (chave < 0)
        throw Erro(QStringLiteral("Campo %1 não encontrado na consulta do ERP").arg(chaveErp));
    QList<int> colunas;
    if (copia)
        for (int i = 0; i < destino.size(); ++i) {
            const int c = rec.indexOf(origem[i]);
            if (c < 0)
                throw Erro(QStringLiteral("Campo %1 não encontrado na consulta do ERP").arg(origem[i]));
            colunas << c;
        }
    QList<QMetaType::Type> tipos;
    if (copia)
        for (const QString &d : destino)
            tipos << dados.columnType(dados.columnIndex(d));
    // For each ERP key, the values for destino, already converted to each destination column's
    // type.
    QHash<QString, QVariantList> indice;
    if (erp.isActive()) {
        if (!erp.isForwardOnly())
            erp.seek(QSql::BeforeFirstRow); // a forward-only query is read from where it stands
        while (erp.next()) {
            const QString k = textoDoValor(erp.value(chave));
            if (indice.contains(k))
                continue; // the search from the first row finds the first one
            QVariantList valores;
            for (int i = 0; i < colunas.size(); ++i)
                valores << valorDoErp(textoDoValor(erp.value(colunas[i])), tipos[i]);
            indice.insert(k, valores);
        }
        // A scrollable query is left on its first row; a forward-only one stays past its end.
        if (!erp.isForwardOnly())
            erp.first();
    }

    // Rows are only marked here and removed by one keepRows call after the walk, so no row leaves
    // the dataset while it is being walked.
    std::vector<bool> manter(static_cast<std::size_t>(dados.rowCount()), true);
    bool apagou = false;
    for (dados.first(); !dados.eof(); dados.next()) {
        const QVariant valor = dados.field(chaveDados);
        QString k;
        bool valida = true;
        // A value that is not a number never matches, so with deletaSemMatch set its row is
        // dropped. This key is built by the same call codigoPneu7 uses for tire bounds.
        if (tipoChave == u'Z') {
            bool ok = false;
            const qlonglong n = valor.toLongLong(&ok);
            valida = ok;
            k = kavim::zerosEsquerda(largura, 0, double(n));
        } else if (tipoChave == u'P') {
            k = kavim::alinhaDireita(valor.toString(), largura);
        } else {
            k = valor.toString();
        }
        const auto it = valida ? indice.constFind(k) : indice.constEnd();
        if (it != indice.constEnd()) {
            if (copia)
                for (int i = 0; i < destino.size(); ++i)
                    dados.setField(destino[i], it.value()[i]);
        } else if (deletaSemMatch) {
            manter[static_cast<std::size_t>(dados.recNo())] = false;
            apagou = true;
        }
    }
    if (apagou)
        dados.keepRows(manter);
    dados.first();
}

} // namespace relUtil
