/*
 * Builds the shared data module: the constructor registers the dBase engine once per process, puts
 * the embedded engine in its shared mode and prepares the two Firebird connections without opening
 * them. DataModuleCreate() then reads Kavim.ini, points the dBase connection at the company
 * folder, opens the production database and reads DADOSSIS.TIPO_ITEM. The later readers
 * (lerConfiguracoesGlobais, lerOpParam) reopen conLocal on demand. The first instance becomes the
 * global `sdm1`, and only that instance clears it when destroyed.
 */
#include "shareddata/Tsdm1.h"

#include "framework/batch/BatchMode.h"
#include "framework/errors/ErrorReport.h"
#include "framework/messages/Messages.h"
#include "platform/firebird/EmbeddedEngine.h"
#include "platform/firebird/FirebirdDriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstdio>
#include <cstdlib>

Tsdm1 *sdm1 = nullptr;

namespace {
// Empty until setExecutableFolder() is called; while empty, executableFolder() answers with the
// application's directory.
QString g_home;
}

QString executableFolder()
{
    if (!g_home.isEmpty())
        return g_home;
    return QCoreApplication::applicationDirPath();
}

void setExecutableFolder(const QString &folder)
{
    g_home = folder;
}

Tsdm1::Tsdm1(const QString &homeDir, QObject *parent) : QObject(parent), m_home(homeDir)
{
    setObjectName(QStringLiteral("sdm1"));
    // A second Tsdm1 leaves `sdm1` pointing at the first one.
    if (!sdm1)
        sdm1 = this;
    // The static flag keeps the dBase registration to one call per process, however many modules
    // are built.
    static bool engineRegistered = false;
    if (!engineRegistered) {
        kavim::shareddata::registerDbfEngine();
        engineRegistered = true;
    }
    // Local database files are shared with the other KavimRel processes of this PC: the
    // engine's mode is set before the first connection loads the client library.
    if (const auto &engine = kavim::firebird::useSharedEmbeddedEngine(); !engine.error.isEmpty())
        qWarning("KavimRel: Firebird embedded engine left in its exclusive mode: %s", qPrintable(engine.error));
    conLocal = makeFirebird(QStringLiteral("FBCONNECTION"));
    conUserControl = makeFirebird(QStringLiteral("USERCONTROL"));
    aplRaiz = QDir(m_home).absolutePath() + QLatin1Char('/');
    // std::exit does not unwind the stack, so local objects' destructors do not run on this path;
    // the connections are therefore closed here before the process ends.
    encerraPrograma = [this](int status) {
        conDBFlocal.disconnect();
        conLocal.close();
        conUserControl.close();
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(status);
    };
}

Tsdm1::~Tsdm1()
{
    conDBFlocal.disconnect();
    // The names are kept and both handles reset first: removeDatabase() warns while a QSqlDatabase
    // copy still refers to the connection.
    const QString a = conLocal.connectionName();
    const QString b = conUserControl.connectionName();
    conLocal.close();
    conUserControl.close();
    conLocal = QSqlDatabase();
    conUserControl = QSqlDatabase();
    QSqlDatabase::removeDatabase(a);
    QSqlDatabase::removeDatabase(b);
    if (sdm1 == this)
        sdm1 = nullptr;
}

QSqlDatabase Tsdm1::makeFirebird(const QString &name)
{
    // Adding an existing name would replace that connection with a warning; removing it first
    // makes re-creation quiet.
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
    // Qt's Firebird driver, reading a legacy database of character set NONE as Windows-1252.
    QSqlDatabase db = QSqlDatabase::addDatabase(kavim::firebird::createFirebirdDriver(), name);
    db.setUserName(qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA")));
    // The account's password is a site setting: the environment, never the code.
    if (qEnvironmentVariableIsSet("ISC_PASSWORD"))
        db.setPassword(qEnvironmentVariable("ISC_PASSWORD"));
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    return db;
}

QString Tsdm1::homeFile(const QString &name) const
{
    // The host keeps these files with Windows names: match them without regard to case.
    const QDir dir(m_home);
    // An exact match wins; otherwise the name is used as a case-insensitive filter, so "Kavim.ini"
    // finds "KAVIM.INI". With no match the plain path is returned, and the caller sees a missing
    // file.
    if (dir.exists(name))
        return dir.filePath(name);
    const QStringList found = dir.entryList({name}, QDir::Files | QDir::Hidden);
    if (!found.isEmpty())
        return dir.filePath(found.first());
    return dir.filePath(name);
}

bool Tsdm1::openFirebird(QSqlDatabase &db, const QString &database, QString *error)
{
    // A new database name only takes effect on the next open, so any open connection is closed
    // first.
    db.close();
    db.setDatabaseName(database);
    if (db.open())
        return true;
    // `error` may be null; then only the boolean reports the failure.
    if (error)
        *error = kavim::errors::driverErrorText(db.lastError());
    return false;
}

bool Tsdm1::connectLocal(const QString &database, QString *error)
{
    return openFirebird(conLocal, database, error);
}

bool Tsdm1::reconnectProduction(QString *why)
{
    // Reuses the name set by DataModuleCreate() or connectLocal().
    return openFirebird(conLocal, conLocal.databaseName(), why);
}

bool Tsdm1::connectUserControl(const QString &database, QString *error)
{
    return openFirebird(conUserControl, database, error);
}

QString Tsdm1::userControlDatabase(const QString &production, const QString &file)
{
    // "host:path" or "host/port:path"; a one-letter prefix is a Windows drive.
    static const QRegularExpression server(QStringLiteral("^([^:/\\\\]{2,}(/[^:/\\\\]+)?):"));
    const QRegularExpressionMatch m = server.match(production.trimmed());
    if (!m.hasMatch())
        return file;
    return m.captured(1) + QLatin1Char(':') + file;
}

bool Tsdm1::DataModuleCreate()
{
    const QString ini = iniPath();
    vgbFirma = LeInI(ini, QStringLiteral("FIRMA"), QStringLiteral("path"));
    // Disconnecting before the path changes makes the next dBase connection use the new folder.
    conDBFlocal.disconnect();
    conDBFlocal.setConnectPath(vgbFirma);
    // code page of the ERP tables whose header names none (empty: cp850)
    const QString codePage = LeInI(ini, QStringLiteral("FIRMA"), QStringLiteral("CODEPAGE"));
    // A value read back as "Fail" counts as absent, which leaves the connection's default code
    // page.
    conDBFlocal.setCodePage(codePage == u"Fail" ? QString() : codePage);

    conLocal.close();
    conLocal.setDatabaseName(LeInI(ini, QStringLiteral("DATABASE"), QStringLiteral("DIRETORIO")));
    // A server that does not answer ends the wait with a message instead of never.
    auto seconds = [&](const char *key, int fallback) {
        bool ok = false;
        const int value = LeInI(ini, QStringLiteral("DATABASE"), QLatin1String(key)).trimmed().toInt(&ok);
        return ok && value >= 0 ? value : fallback;
    };
    const int connectLimit = seconds("TempoLimiteConexao", kDefaultConnectTimeout);
    const int readLimit = seconds("TempoLimiteLeitura", kDefaultReadTimeout);
    // conUserControl gets the same limits here, although it is opened later by
    // connectUserControl().
    for (const QSqlDatabase &db : {conLocal, conUserControl})
        kavim::firebird::setNetworkTimeouts(db, connectLimit, readLimit);
    if (!conLocal.open()) {
        kavim::errors::reportDriverError(conLocal.lastError());
        return false;
    }
    QSqlQuery q(conLocal);
    if (!q.exec(QStringLiteral("select * from DADOSSIS"))) {
        kavim::errors::reportDriverError(q.lastError());
        return false;
    }
    // Reset first, so a DADOSSIS without rows or with an empty TIPO_ITEM leaves the value null.
    vgbTipoItem = QChar();
    if (q.next()) {
        const QVariant v = q.record().value(QStringLiteral("TIPO_ITEM"));
        QString text;
        if (!v.isNull()) {
            // A numeric column arrives as a double. Fifteen significant digits print 4.0 as "4",
            // so its first character is '4' rather than a digit of some other rendering.
            if (v.typeId() == QMetaType::Double)
                text = QString::number(v.toDouble(), 'g', 15);
            else
                text = v.toString().trimmed();
        }
        // Empty or null: a value that is neither "1" nor "4" (no product code filter).
        if (!text.isEmpty())
            vgbTipoItem = text.at(0);
    }
    q.finish();
    // Leaves the dBase side disconnected once its folder and code page are set.
    conDBFlocal.disconnect();
    return true;
}

bool Tsdm1::lerConfiguracoesGlobais()
{
    // An already open connection is reused; a closed one is opened here.
    if (!conLocal.isOpen() && !conLocal.open()) {
        kavim::errors::reportDriverError(conLocal.lastError());
        return false;
    }
    QSqlQuery q(conLocal);
    if (!q.exec(QStringLiteral(" SELECT * FROM DADOSSIS "))) {
        kavim::errors::reportDriverError(q.lastError());
        return false;
    }
    // With no row, the previous values stay and the call still succeeds. A null TAM_ITEM reads as
    // 0.
    if (q.next()) {
        const QSqlRecord r = q.record();
        VGB_NomeEmpresa = r.value(QStringLiteral("EMPRESA")).toString();
        vgb_TamItem = r.value(QStringLiteral("TAM_ITEM")).toInt();
    }
    return true;
}

bool Tsdm1::VerificaDesliga()
{
    // Without a company folder there is nothing to check, so the program goes on.
    if (vgbFirma.isEmpty())
        return false;
    const QDir firma(vgbFirma);
    // The filter matches the marker in any letter case and also finds hidden files.
    if (!firma.exists() || firma.entryList({QStringLiteral("desliga.qel")}, QDir::Files | QDir::Hidden).isEmpty())
        return false;
    // The dBase side is released before the blocking message is shown.
    conDBFlocal.disconnect();
    TfrmMensagemQEL::Mensagem(
        QStringLiteral("O sistema está sendo atualizado.\n Aguarde o termino da atualização para voltar a utilizar!"),
        1);
    // Batch runs end with the no-report status, interactive runs with 0. The true below is only
    // reached when a replaced encerraPrograma returns.
    encerraPrograma(kavim::batch::isBatch() ? kavim::batch::ExitNoReport : 0);
    return true;
}

std::optional<QSqlRecord> Tsdm1::lerOpParam()
{
    if (!conLocal.isOpen() && !conLocal.open()) {
        kavim::errors::reportDriverError(conLocal.lastError());
        return std::nullopt;
    }
    QSqlQuery q(conLocal);
    // Only the first row is used, so a forward-only result is enough.
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select * from OP_PARAM"))) {
        kavim::errors::reportDriverError(q.lastError());
        return std::nullopt;
    }
    if (q.next())
        return q.record();
    // An empty record means an empty table and is told apart from nullopt, which means a read
    // failure.
    return QSqlRecord();
}

void Tsdm1::dspPneuUpdateError(const QString &errorText)
{
    standardWarning(errorText);
}
