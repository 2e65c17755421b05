#pragma once
// The help wiki: the maker's help pages (a MediaWiki site) in a window of the program, logged in
// by itself with the support account. The window lives in a module of its own, loaded when the
// help is first opened (the web engine is large and most runs never need it).

#include <QString>

class QWidget;

namespace kavim::helpwiki {

// The site settings, section [QELwiki] of Kavim.ini: Endereco (the wiki's login page with a
// return to the grid-functions page), Usuario and Senha (the support account). The password is
// only read: never shown, logged or written back by the program.
struct Settings {
    QString address;
    QString user;
    QString password;
    bool complete() const { return !address.trimmed().isEmpty() && !user.isEmpty() && !password.isEmpty(); }
};
Settings readSettings(const QString &iniPath);

// The module's file name in the program's folder (KAVIM_QELWIKI_MODULE overrides it).
QString modulePath();

// Opens the help wiki on `settings.address` as a modal window, destroyed when it closes. Without
// complete settings, without the module, or when the page cannot be reached, a message says so
// instead of an empty window.
void AcessarQELwiki(QWidget *parent, const Settings &settings);
// The same with the settings of the program's Kavim.ini.
void AcessarQELwiki(QWidget *parent);

} // namespace kavim::helpwiki
