// The compound index reader: every tag of the public index files, checked against full scans.

#include "DbfTestSupport.h"
#include "TestSupport.h"
#include "platform/dbf/CdxIndex.h"

#include <QFile>
#include <gtest/gtest.h>
#include <map>
#include <random>

using namespace kavim::dbf;

namespace {

// A table paired with its compound index and the exact list of tag names the index must hold; the
// test checks the count against tags().
struct IndexedSample {
    const char *table;
    const char *index;
    std::vector<const char *> tags;
};

const IndexedSample kSamples[] = {
    {"calls.dbf", "calls.CDX", {"CALL_ID", "CONTACT_ID"}},
    {"cotacao.dbf", "cotacao.cdx", {"COTACAO1"}},
    {"ptvartic.dbf", "ptvartic.cdx", {"ALFABETICO", "CLAVE"}},
    {"Clientes.dbf", "Clientes.cdx", {"NOMBRE"}},
};

} // namespace

TEST(CdxIndex, EveryTagListsEveryRecordInKeyOrderAndLookupsMatchAFullScan)
{
    KAVIM_REQUIRE_DBF_SAMPLES(dir);
    // A fixed seed makes the random ranges below the same on every run.
    std::mt19937 rng(7);
    for (const auto &s : kSamples) {
        SCOPED_TRACE(s.index);
        auto table = DbfTable::open(dir + u'/' + QLatin1String(s.table));
        auto cdx = CdxIndex::open(dir + u'/' + QLatin1String(s.index));
        ASSERT_EQ(cdx->tags().size(), s.tags.size());
        for (const char *tagName : s.tags) {
            SCOPED_TRACE(tagName);
            const int tag = cdx->tagIndex(QString::fromLatin1(tagName));
            ASSERT_GE(tag, 0);
            // The builder computes this tag's key from a raw record. Its fill value is handed to
            // the index before any scan or find on the tag.
            CdxKeyBuilder kb(cdx->tags()[std::size_t(tag)], *table);
            ASSERT_TRUE(kb.usable()) << kb.problem().toStdString();
            cdx->setFill(tag, kb.fill());

            // every key of the file, in order
            std::vector<std::pair<QByteArray, std::uint32_t>> entries;
            // Null bounds scan the whole tag. The callback returns true to keep the scan going.
            cdx->scan(tag, nullptr, true, nullptr, true, [&](const QByteArray &k, std::uint32_t r) {
                entries.push_back({k, r});
                return true;
            });
            // QByteArray compares byte by byte, so keys must come out in nondecreasing byte order.
            for (std::size_t i = 1; i < entries.size(); ++i)
                ASSERT_LE(entries[i - 1].first, entries[i].first) << "entry " << i;

            // the keys computed from the records: key -> records
            std::multimap<QByteArray, std::uint32_t> scanned;
            std::vector<char> rec(std::size_t(table->recordLength()));
            for (std::uint32_t r = 0; r < table->recordCount(); ++r) {
                // Records that readRecord refuses are left out, so `scanned` holds only the
                // records the reader returns.
                if (table->readRecord(r, rec.data()))
                    scanned.insert({kb.keyForRecord(rec.data()), r});
            }
            const bool unique = cdx->tags()[std::size_t(tag)].unique;
            // For a non-unique tag, each key's live hits from find must equal the number of
            // records with that key. A unique tag may hold fewer entries than records, so its
            // counts are not compared.
            if (!unique) {
                for (const auto &[key, r] : scanned) {
                    std::size_t active = 0;
                    for (std::uint32_t f : cdx->find(tag, key))
                        active += table->readRecord(f, rec.data()) ? 1 : 0;
                    ASSERT_EQ(active, scanned.count(key));
                }
            }
            // A key shared by several records appears once per record, so it is looked up
            // repeatedly and is likelier to be drawn below.
            std::vector<QByteArray> keys;
            for (const auto &e : scanned)
                keys.push_back(e.first);
            for (const auto &key : keys) {
                const auto found = cdx->find(tag, key);
                ASSERT_FALSE(found.empty()) << key.toHex().toStdString();
                for (std::uint32_t r : found) {
                    if (!table->readRecord(r, rec.data()))
                        continue; // the index keeps deleted records; the reader leaves them out
                    EXPECT_EQ(kb.keyForRecord(rec.data()), key);
                }
            }
            // ranges: inclusive and exclusive bounds against the full scan
            for (int round = 0; round < 20 && !keys.empty(); ++round) {
                // Both bounds are existing keys, swapped so that a <= b.
                QByteArray a = keys[rng() % keys.size()], b = keys[rng() % keys.size()];
                if (b < a)
                    std::swap(a, b);
                // The flags cycle through every bound kind within four rounds: round 0 gives
                // [a,b), round 1 gives (a,b], round 2 gives [a,b] and round 3 gives (a,b).
                const bool loIncl = round % 2 == 0, hiIncl = round % 3 != 0;
                std::multiset<std::uint32_t> viaIndex, viaScan;
                cdx->scan(tag, &a, loIncl, &b, hiIncl, [&](const QByteArray &, std::uint32_t r) {
                    if (table->readRecord(r, rec.data()))
                        viaIndex.insert(r);
                    return true;
                });
                for (const auto &[key, r] : scanned)
                    if ((loIncl ? key >= a : key > a) && (hiIncl ? key <= b : key < b))
                        viaScan.insert(r);
                // A unique tag may skip duplicate-key records, so only an upper bound holds.
                if (unique)
                    EXPECT_LE(viaIndex.size(), viaScan.size());
                else
                    EXPECT_EQ(viaIndex, viaScan);
            }
        }
    }
}

TEST(CdxIndex, ValueKeysFindTheRecordsOfThatValue)
{
    KAVIM_REQUIRE_DBF_SAMPLES(dir);
    auto table = DbfTable::open(dir + QStringLiteral("/ptvartic.dbf"));
    auto cdx = CdxIndex::open(dir + QStringLiteral("/ptvartic.cdx"));
    // The lowercase name finds the tag listed as "CLAVE" above.
    const int tag = cdx->tagIndex(u"clave");
    CdxKeyBuilder kb(cdx->tags()[std::size_t(tag)], *table);
    const auto rows = cdx->find(tag, kb.keyForText(u"00003"));
    ASSERT_EQ(rows.size(), 1u);
    std::vector<char> rec(std::size_t(table->recordLength()));
    table->readRecord(rows[0], rec.data());
    EXPECT_EQ(table->value(rec.data(), 1).toString(), QStringLiteral("BIOMESINA COMPUESTA 10/250 MG. C/10 GRAG."));
    EXPECT_TRUE(cdx->find(tag, kb.keyForText(u"99999")).empty());

    // an integer key: CALL_ID of calls.dbf
    auto calls = DbfTable::open(dir + QStringLiteral("/calls.dbf"));
    auto callsCdx = CdxIndex::open(dir + QStringLiteral("/calls.CDX"));
    const int idTag = callsCdx->tagIndex(u"call_id");
    CdxKeyBuilder ib(callsCdx->tags()[std::size_t(idTag)], *calls);
    callsCdx->setFill(idTag, ib.fill());
    // A numeric field takes its key from keyForNumber, with the tag's fill set first as in the
    // first test.
    const auto call7 = callsCdx->find(idTag, ib.keyForNumber(7));
    ASSERT_EQ(call7.size(), 1u);
    std::vector<char> crec(std::size_t(calls->recordLength()));
    calls->readRecord(call7[0], crec.data());
    EXPECT_EQ(calls->value(crec.data(), 0).toInt(), 7);
}

TEST(CdxIndex, DamagedIndexesGiveAClearError)
{
    KAVIM_REQUIRE_DBF_SAMPLES(dir);
    QFile f(dir + QStringLiteral("/ptvartic.cdx"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each case damages a fresh copy of a good index, so only one fault is present at a time.
    const QByteArray good = f.readAll();
    kavim::test::ScratchDir scratch;
    const QString path = scratch.file(QStringLiteral("x.cdx"));
    const struct {
        const char *what;
        std::function<void(QByteArray &)> edit;
    } cases[] = {
        {"size not a whole number of nodes", [](QByteArray &b) { b.chop(100); }},
        {"root outside the file", [](QByteArray &b) { b[2] = char(0x7F); }},
        {"key length 0",
         [](QByteArray &b) {
             b[12] = 0;
             b[13] = 0;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray b = good;
        c.edit(b);
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(b);
        out.close();
        // The damage may only show when nodes are read, so open and a full scan of every tag both
        // run inside the try. Reaching FAIL means neither threw.
        try {
            auto cdx = CdxIndex::open(path);
            for (int t = 0; t < int(cdx->tags().size()); ++t)
                cdx->scan(t, nullptr, true, nullptr, true, [](const QByteArray &, std::uint32_t) { return true; });
            FAIL() << "no error";
        } catch (const DbfError &e) {
            // The error must name the damaged file.
            EXPECT_TRUE(e.message().contains(QLatin1String("x.cdx"))) << e.message().toStdString();
        }
    }
}
