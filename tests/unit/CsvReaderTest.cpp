// The CSV reader that feeds Prepare from Table: separators found from the
// header, quotes, line breaks inside quotes, and the lines rows start on.

#include "TestSupport.h"
#include "util/CsvReader.h"
#include "util/InkvaleError.h"

#include <gtest/gtest.h>

namespace {

struct TCsvCase {
    const char *fName;
    QByteArray fBytes;
    QChar fSeparator;
    QList<QStringList> fRecords;
    QList<int> fLines;
    QString fLastError; // of the last record
};

} // namespace

TEST(CsvReader, ReadsTablesAsSpreadsheetsWriteThem) {
    const QList<TCsvCase> cases = {
        {"commas, LF", "A,B\n1,2\n", u',', {{"A", "B"}, {"1", "2"}}, {1, 2}, {}},
        {"byte-order mark, CRLF",
         "\xEF\xBB\xBF"
         "A;B\r\n1;2\r\n",
         u';',
         {{"A", "B"}, {"1", "2"}},
         {1, 2},
         {}},
        // The header decides: a comma inside a semicolon table is a value.
        {"semicolons, commas in values",
         "Name;Rent\nSmith, J;1,5\n",
         u';',
         {{"Name", "Rent"}, {"Smith, J", "1,5"}},
         {1, 2},
         {}},
        {"quoted header keeps its separators",
         "\"A;x\",B,C\n1,2,3\n",
         u',',
         {{"A;x", "B", "C"}, {"1", "2", "3"}},
         {1, 2},
         {}},
        {"quotes doubled", "A,B\n\"say \"\"hi\"\"\",\"\"\n", u',', {{"A", "B"}, {"say \"hi\"", ""}}, {1, 2}, {}},
        // Lines are counted as the file has them, inside quotes too.
        {"line breaks inside quotes",
         "A,B\n\"one\ntwo\",x\n\"a\r\nb\",y\nlast,z\n",
         u',',
         {{"A", "B"}, {"one\ntwo", "x"}, {"a\r\nb", "y"}, {"last", "z"}},
         {1, 2, 4, 6},
         {}},
        {"blank lines skipped, no final line break", "A\n\n1\n\n2", u',', {{"A"}, {"1"}, {"2"}}, {1, 3, 5}, {}},
        {"too many and too few fields kept as they are",
         "A,B\n1,2,3\n1\n",
         u',',
         {{"A", "B"}, {"1", "2", "3"}, {"1"}},
         {1, 2, 3},
         {}},
        {"empty fields", "A,B,C\n,,\n", u',', {{"A", "B", "C"}, {"", "", ""}}, {1, 2}, {}},
        {"letters outside the code page", "A\nŁódź € 😀\n", u',', {{"A"}, {QString::fromUtf8("Łódź € 😀")}}, {1, 2}, {}},
        {"quote never closed",
         "A,B\n1,\"open\n2,3\n",
         u',',
         {{"A", "B"}, {"1", "open\n2,3"}},
         {1, 2},
         "a quoted field is not closed before the end of the table"},
    };
    // Every case writes its bytes to its own scratch folder, so no case reads another's file.
    for (const TCsvCase &c : cases) {
        SCOPED_TRACE(c.fName);
        TScratchDir dir;
        WriteBytes(dir.File("t.csv"), c.fBytes);
        TCsvReader reader(dir.File("t.csv"));
        QList<QStringList> records;
        QList<int> lines;
        TCsvRecord record;
        QString lastError;
        // Next refills the same record on each pass, so lastError ends up holding only the final
        // record's fError; that is why the unclosed-quote case has its error on its last record.
        while (reader.Next(record)) {
            records << record.fFields;
            lines << record.fLine;
            lastError = record.fError;
        }
        EXPECT_EQ(records, c.fRecords);
        EXPECT_EQ(lines, c.fLines);
        // The separator is asked for after all rows are read. It is still the one the header gave:
        // ';' for "Name;Rent", although the data row holds commas.
        EXPECT_EQ(reader.Separator(), c.fSeparator);
        EXPECT_EQ(lastError, c.fLastError);
    }
}

// The bad byte sits on the third line, after two valid ones, yet the constructor already fails, so
// the reader never hands out part of the table.
TEST(CsvReader, RefusesATableThatIsNotUtf8BeforeTakingAnyRow) {
    TScratchDir dir;
    // Windows-1252 "é" after a good first line.
    WriteBytes(dir.File("t.csv"), "A\nok\nCaf\xE9\n");
    const QString message = MessageOf([&] { TCsvReader reader(dir.File("t.csv")); });
    EXPECT_TRUE(message.contains("is not UTF-8")) << message.toStdString();
    // A file that cannot be opened also fails in the constructor, with a message of its own.
    EXPECT_TRUE(MessageOf([&] { TCsvReader reader(dir.File("missing.csv")); }).contains("Cannot read the table"));
}
