#pragma once
// The general lookup as the filters see it. The code filters (F8 or the button) and the
// windows' own lookups open it through this interface, which the lookups library implements
// and installs, so that the framework never depends on the lookups.

#include <QString>

class QSqlQuery;

namespace kavim::filters {

class LookupService {
public:
    virtual ~LookupService() = default;
    // Opens the lookup of a table key on `query` with an extra filter text; the chosen key,
    // or empty text when the user closes it without a choice.
    virtual QString open(const QString &table, QSqlQuery *query, const QString &filter) = 0;
};

// Installs the implementation (the lookups library; tests may install their own).
void setLookupService(LookupService *service);
LookupService *lookupService();

} // namespace kavim::filters
