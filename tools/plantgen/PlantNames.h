#pragma once
// Word lists for names, cities and registers of the sample plant (Brazilian Portuguese).

#include <QString>
#include <QStringList>

namespace kavim::plantgen::names {

extern const QStringList firstNames;
extern const QStringList lastNames;
extern const QStringList companyWords;    // "Transportes", "Logística", ...
extern const QStringList companySuffixes; // "Ltda.", "S.A.", "ME", ...
struct City {
    const char *name;
    const char *state;
};
extern const std::vector<City> cities;

} // namespace kavim::plantgen::names
