#pragma once
// A system library loaded on first use rather than at start-up (libcurl for e-mail, libcups
// for raw printing bring dozens of libraries every start would otherwise pay for), with its
// entry points resolved by name and one message when it cannot be used.

#include <QLibrary>
#include <QString>

#include <type_traits>

namespace kavim::report {

class LibraryOnDemand {
public:
    // `what` names the library in messages, e.g. "impressão (libcups)".
    LibraryOnDemand(const QString &name, int version, const QString &what) : m_lib(name, version), m_what(what)
    {
        if (!m_lib.load())
            m_error =
                QStringLiteral("Não foi possível carregar a biblioteca de %1: %2").arg(m_what, m_lib.errorString());
    }

    // Sets `fn` to the entry point `symbol` (nullptr when missing). The library stays loaded.
    template <typename Fn>
    void resolve(Fn &fn, const char *symbol)
    {
        fn = m_error.isEmpty() ? reinterpret_cast<Fn>(m_lib.resolve(symbol)) : nullptr;
        if (!fn && m_error.isEmpty())
            m_error = QStringLiteral("A biblioteca de %1 instalada é antiga demais").arg(m_what);
    }

    // Empty when the library and every entry point asked for were found.
    QString error() const { return m_error; }

private:
    QLibrary m_lib;
    QString m_what;
    QString m_error;
};

} // namespace kavim::report
