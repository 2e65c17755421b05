/*
 * Attaches each listed database on one background thread, with a parameter buffer built from the
 * environment, and keeps the handles until finish() detaches them. start() first finishes any
 * earlier run, so one thread and one set of handles exist at a time. The thread alone fills the
 * handle list, and finish() reads it only after joining that thread.
 */
#include "AttachWarmUp.h"

#include <ibase.h>

#include <QByteArray>

#include <thread>
#include <vector>

namespace kavim::firebird {

namespace {

// Each item is the tag, one length byte and the value cut to 255 bytes, the most one byte can
// count: a 300-byte password goes out as its first 255 bytes with length 255.
void appendItem(QByteArray &dpb, char tag, const QByteArray &value)
{
    dpb.append(tag);
    dpb.append(static_cast<char>(qMin<qsizetype>(value.size(), 255)));
    dpb.append(value.left(255));
}

} // namespace

struct AttachWarmUp::Impl {
    std::thread thread;
    std::vector<isc_db_handle> handles;
    int lastAttached = 0;
};

AttachWarmUp::AttachWarmUp() : d(std::make_unique<Impl>()) {}

AttachWarmUp::~AttachWarmUp() { finish(); }

void AttachWarmUp::start(const QStringList &databases)
{
    finish();
    d->lastAttached = 0;
    QByteArray dpb;
    dpb.append(static_cast<char>(isc_dpb_version1));
    appendItem(dpb, isc_dpb_user_name, qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA")).toUtf8());
    if (qEnvironmentVariableIsSet("ISC_PASSWORD"))
        appendItem(dpb, isc_dpb_password, qEnvironmentVariable("ISC_PASSWORD").toUtf8());
    appendItem(dpb, isc_dpb_lc_ctype, QByteArrayLiteral("UTF8"));
    std::vector<QByteArray> paths;
    for (const QString &db : databases)
        if (!db.trimmed().isEmpty())
            paths.push_back(db.toUtf8());
    // With no non-blank path no thread starts, and wait() then finds nothing to join.
    if (paths.empty())
        return;
    // The lambda copies dpb and paths, but `this` is shared with the thread, so the object must
    // outlive it; the destructor's finish() joins first.
    d->thread = std::thread([this, dpb, paths] {
        for (const QByteArray &path : paths) {
            ISC_STATUS_ARRAY status {};
            isc_db_handle handle = 0;
            if (isc_attach_database(status, static_cast<short>(path.size()), path.constData(), &handle,
                                    static_cast<short>(dpb.size()), dpb.constData()) == 0 && handle)
                d->handles.push_back(handle);
        }
    });
}

void AttachWarmUp::wait()
{
    if (d->thread.joinable())
        d->thread.join();
}

void AttachWarmUp::finish()
{
    wait();
    for (isc_db_handle &handle : d->handles) {
        ISC_STATUS_ARRAY status {};
        isc_detach_database(status, &handle);
    }
    // Left unchanged when nothing was attached, so a second finish(), such as the destructor's,
    // keeps the last run's count.
    if (!d->handles.empty())
        d->lastAttached = static_cast<int>(d->handles.size());
    d->handles.clear();
}

int AttachWarmUp::attachedCount() const { return d->lastAttached; }

} // namespace kavim::firebird
