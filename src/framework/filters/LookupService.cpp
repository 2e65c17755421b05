/*
 * Keeps the installed lookup in a file-local pointer, null until setLookupService runs.
 */
#include "framework/filters/LookupService.h"

namespace kavim::filters {

namespace {
LookupService *g_service = nullptr;
}

void setLookupService(LookupService *service)
{
    g_service = service;
}

LookupService *lookupService()
{
    return g_service;
}

} // namespace kavim::filters
