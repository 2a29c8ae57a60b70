/*
 * Runs JsonStringWriter::append over a table of byte strings and compares the result with
 * nlohmann's dump of the same bytes. The data slot fills the table; the test slot then runs once
 * per row and tries both the ASCII and the UTF-8 form.
 */
#include "core/JsonStringWriter.h"

#include <QTest>

#include <nlohmann/json.hpp>

// Texts are written by a writer of our own: the readers (the Python helper, the AI
// document's) must get what nlohmann writes, byte for byte, whatever the texts hold.
class TestJsonStringWriter : public QObject {
    Q_OBJECT
private slots:
    void textsAreWrittenAsNlohmannWritesThem_data();
    void textsAreWrittenAsNlohmannWritesThem();
};

void TestJsonStringWriter::textsAreWrittenAsNlohmannWritesThem_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("plain code") << QByteArray("def f(a, b=2):\n    return a / b  # ok\n");
    QTest::newRow("quotes, backslashes, controls, DEL") << QByteArray("s = \"a\\b\"\t\r\f\b\x01\x1f\x7f'");
    QTest::newRow("two, three and four bytes") << QByteArray("\xc3\xbc \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf");
    // The literal is split because a hex escape takes in every hex digit after it: "\x80b" would
    // be one escape.
    QTest::newRow("bytes no sequence starts with") << QByteArray("a\x80" "b\xbf\xc0\xc1\xf5\xff");
    QTest::newRow("sequences broken inside") << QByteArray("\xe2\x82x \xe0\x80\x80 \xf0\x9f\x98\n");
    QTest::newRow("surrogates, overlong, beyond the range") << QByteArray("\xed\xa0\x80 \xc0\xaf \xf4\x90\x80\x80");
    QTest::newRow("cut at the end") << QByteArray("ok \xf0\x9f");
    // The length is given because reading up to the NUL would leave just "a".
    QTest::newRow("NUL inside") << QByteArray("a\0b", 3);
}

void TestJsonStringWriter::textsAreWrittenAsNlohmannWritesThem() {
    QFETCH(QByteArray, text);
    const nlohmann::json value = text.toStdString();
    for (const bool ascii : {true, false}) {
        // Starts non-empty, so the comparison also shows that append keeps what the string held.
        std::string written = "x";
        JsonStringWriter::append(written, text.toStdString(), ascii);
        // By default dump throws on invalid UTF-8; the replace handler writes U+FFFD instead.
        QCOMPARE(QByteArray::fromStdString(written),
                 "x" + QByteArray::fromStdString(value.dump(-1, ' ', ascii, nlohmann::json::error_handler_t::replace)));
    }
}

QTEST_APPLESS_MAIN(TestJsonStringWriter)
#include "tst_json_string_writer.moc"
