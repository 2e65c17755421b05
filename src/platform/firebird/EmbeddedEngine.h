#pragma once
// The embedded Firebird engine in its shared mode.
//
// A local database path is opened in-process by the embedded engine. In its default mode
// (SuperServer) that engine takes the file for itself, so a second KavimRel on the same
// file fails with "Database already opened with engine instance, incompatible with
// current". In SuperClassic mode every process shares the file and coordinates through
// the lock files of Firebird's lock folder ($FIREBIRD_LOCK, else the engine's default),
// which is what a plant PC with several reports open needs.
//
// The mode is a setting of firebird.conf, read once by the client library from the folder
// $FIREBIRD names. useSharedEmbeddedEngine() writes a small configuration folder of our
// own (ServerMode = SuperClassic, then the system's firebird.conf included, so the site's
// other settings stay in force) and points $FIREBIRD at it. Child processes (isql) inherit
// the setting, so every program of ours on the file runs in the same mode.

#include <QString>

namespace kavim::firebird {

struct EngineSetup {
    QString root;         // the folder $FIREBIRD names for this process (empty when untouched)
    QString error;        // why the shared mode could not be set up (the engine then keeps its default)
    bool siteOwn = false; // $FIREBIRD was already set: the site's own configuration is used
};

// Sets the shared mode up for this process. Call it before the first Firebird connection
// of the process; later calls return the first result. Thread-unsafe, start-up only.
const EngineSetup &useSharedEmbeddedEngine();

// The installed engine's folder (firebird.msg, intl/, firebird.conf) this build found.
QString systemRoot();

} // namespace kavim::firebird
