// The client dataset: filled from a query with its types, cursor, locate, calculated fields
// and editing; and read by the engine through its columns.

#include "ReportFixtures.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace kavim::report;

namespace {

TEST(ClientDataset, LoadsAQueryAndLocatesRows)
{
    {
        // The connection gets its own name, "cds", so that it can be removed by name after this
        // block; every QSqlDatabase and QSqlQuery using it is destroyed when the block closes.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cds"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("create table t (cod integer, nome text, preco real)")));
        ASSERT_TRUE(q.exec(
            QStringLiteral("insert into t values (1, 'Banda', 10.5), (2, 'Manchão', null), (3, 'banda larga', 2)")));
        ClientDataset ds;
        // The calculated field reads PRECO by name each time it is asked, so the first row gives
        // 10.5 × 2 = 21 and, after PRECO is set to 4, gives 8.
        ds.addCalculatedField(QStringLiteral("DOBRO"), QMetaType::Double, [](const ClientDataset &d, int row) {
            return d.value(row, d.columnIndex(QStringLiteral("PRECO"))).toDouble() * 2;
        });
        ASSERT_TRUE(q.exec(QStringLiteral("select cod, nome, preco from t order by cod")));
        QString error;
        ASSERT_TRUE(ds.loadFrom(q, &error)) << error.toStdString();
        ASSERT_EQ(ds.rowCount(), 3);
        ASSERT_EQ(ds.columnCount(), 4); // the query's columns, then the calculated one
        // Column names match regardless of case: "Nome" finds the query's nome at index 1.
        EXPECT_EQ(ds.columnIndex(QStringLiteral("Nome")), 1);
        EXPECT_EQ(ds.columnIndex(QStringLiteral("FALTA")), -1);
        // Row 1 (Manchão) has a null price, which stays null rather than becoming zero.
        EXPECT_TRUE(ds.value(1, 2).isNull());
        ds.first();
        EXPECT_EQ(ds.field(QStringLiteral("NOME")).toString(), QStringLiteral("Banda"));
        EXPECT_DOUBLE_EQ(ds.field(QStringLiteral("DOBRO")).toDouble(), 21.0);
        ds.next();
        ds.next();
        ds.next();
        EXPECT_TRUE(ds.eof());
        // With true, the match ignores case, so "BANDA LARGA" finds the third row; recNo then
        // reads 2.
        EXPECT_TRUE(ds.locate({QStringLiteral("NOME")}, {QStringLiteral("BANDA LARGA")}, true));
        EXPECT_EQ(ds.recNo(), 2);
        EXPECT_FALSE(ds.locate({QStringLiteral("NOME")}, {QStringLiteral("BANDA LARGA")}, false));
        EXPECT_EQ(ds.recNo(), 2); // position kept
        EXPECT_TRUE(ds.locate({QStringLiteral("COD")}, {2}));
        ds.setField(QStringLiteral("PRECO"), 4.0);
        EXPECT_DOUBLE_EQ(ds.field(QStringLiteral("DOBRO")).toDouble(), 8.0);
        EXPECT_THROW(ds.setField(QStringLiteral("DOBRO"), 1), std::logic_error);
        EXPECT_THROW(ds.field(QStringLiteral("FALTA")), std::out_of_range);
        // Deleting the row with COD 2 leaves the cursor on the row that followed it, COD 3.
        ds.deleteRow();
        EXPECT_EQ(ds.rowCount(), 2);
        EXPECT_EQ(ds.field(QStringLiteral("COD")).toInt(), 3);
        // A query that did not run is refused with its error.
        QSqlQuery bad(db);
        // The table does not exist, so exec fails; the test only checks that loadFrom refuses it.
        bad.exec(QStringLiteral("select * from nada"));
        EXPECT_FALSE(ds.loadFrom(bad, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cds"));
}

} // namespace
