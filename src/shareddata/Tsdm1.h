#pragma once
// The shared data module: the connections, the shared values every report window reads,
// Kavim.ini and the update-marker check. One instance, `sdm1`, lives for the whole run.

#include "shareddata/DbfLocalConnection.h"
#include "shareddata/IniFile.h"

#include <QChar>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>

#include <functional>
#include <optional>

class Tsdm1 : public QObject {
    Q_OBJECT
public:
    // `homeDir` is the folder of Kavim.ini, QELZANDUUC.FDB, DESLIGA_KAVIM.QEL (the
    // executable's folder unless --home says otherwise). Makes this instance `sdm1`
    // when there is none. Nothing is read or connected yet: see DataModuleCreate().
    explicit Tsdm1(const QString &homeDir, QObject *parent = nullptr);
    ~Tsdm1() override;

    // The time limits of a server connection when Kavim.ini gives none ([DATABASE]
    // TempoLimiteConexao, TempoLimiteLeitura; seconds, 0 = none).
    static constexpr int kDefaultConnectTimeout = 30;
    static constexpr int kDefaultReadTimeout = 60;

    // Reads Kavim.ini (company folder, database, time limits) and reads DADOSSIS.TIPO_ITEM.
    // Database errors are shown by the error report; false when one occurred.
    bool DataModuleCreate();

    // Reads the company row: VGB_NomeEmpresa and vgb_TamItem. False (error reported)
    // when the database cannot be read.
    bool lerConfiguracoesGlobais();

    // The update-marker check: when desliga.qel exists in the company folder, disconnects
    // the dBase side, shows the update message and ends the program (encerraPrograma).
    // Returns false when there is no marker; the caller runs its report only then:
    //     if (sdm1->VerificaDesliga()) return;
    bool VerificaDesliga();

    // The parameter row OP_PARAM (its first row; an empty record when the table is empty).
    // nullopt when the database cannot be read (the error report has shown the driver's text).
    std::optional<QSqlRecord> lerOpParam();

    // An update error of the invoice-number synchronisation: shown in the standard warning
    // box; the failed row is not applied, the others go on.
    void dspPneuUpdateError(const QString &errorText);

    // Points conLocal at a database ("path" = embedded engine, "host:path" = server) and
    // opens it. User from ISC_USER (default SYSDBA), password from ISC_PASSWORD only.
    bool connectLocal(const QString &database, QString *error = nullptr);
    // Connects conLocal again to the same database after its connection was lost (a server
    // restarted). False with the driver's reason.
    bool reconnectProduction(QString *why = nullptr);
    // Opens conUserControl on a database file.
    bool connectUserControl(const QString &database, QString *error = nullptr);

    // How QELZANDUUC.FDB (`file`, an absolute path) is reached: the way the production
    // database `production` is. A local production file: the file itself, opened by the
    // embedded engine in its shared mode. A server ("host:path", "host/port:path"): the
    // same server, with the file's path.
    static QString userControlDatabase(const QString &production, const QString &file);

    QString homeDir() const { return m_home; }
    QString homeFile(const QString &name) const; // a file in the home folder
    QString iniPath() const { return homeFile(QStringLiteral("Kavim.ini")); }

    // ---- shared values (all start empty or 0) ----
    QString VGB_NomeEmpresa;                  // DADOSSIS.EMPRESA
    int vgb_TamItem = 0;                      // DADOSSIS.TAM_ITEM
    QChar vgbTipoItem;                        // first character of DADOSSIS.TIPO_ITEM ("1", "4"); null when empty
    QString vgbFirma;                         // company dBase folder (Kavim.ini FIRMA/PATH)
    int vgbINI_ModeloFichaAcompanhamento = 0; // follow-up sheet model (Kavim.ini GLOBAL/TP_FICHA_ACOM)
    QString param;                            // report number as text for the label numbers
    QString VGB_auxCod;                       // argument 2 of the label numbers
    QString vgb_codPneu;                      // argument 3 of number 7

    // ---- connections ----
    QSqlDatabase conLocal;                             // production database (connection name "FBCONNECTION")
    QSqlDatabase conUserControl;                       // user-control database QELZANDUUC.FDB ("USERCONTROL")
    kavim::shareddata::DbfLocalConnection conDBFlocal; // local dBase SQL engine
    QString aplRaiz; // data path of the archive dBase tables (home folder + separator)

    // How the program ends "at once" (VerificaDesliga). Default: close the connections and
    // exit the process. Tests replace it.
    std::function<void(int status)> encerraPrograma;

private:
    static QSqlDatabase makeFirebird(const QString &name);
    bool openFirebird(QSqlDatabase &db, const QString &database, QString *error);
    QString m_home;
};

// The one shared data module of the run (nullptr before start-up creates it).
extern Tsdm1 *sdm1;

// The folder of the executable, or the --home folder once set.
QString executableFolder();
void setExecutableFolder(const QString &folder);
