// The command line's output lines: a line of megabytes (a title) is shortened to its start
// and end, whatever pieces it is written in, and no character is cut in two.
#include "cli/ClippedLines.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestClippedLines : public QObject {
    Q_OBJECT
private slots:
    void linesKeepTheirStartAndEnd_data();
    void linesKeepTheirStartAndEnd();
    void commandPrintsAHugeTitleShortened_data();
    void commandPrintsAHugeTitleShortened();
};

namespace {
// What the device wrote of `text`, handed to it in pieces of `piece` bytes.
QByteArray written(const QByteArray& text, qsizetype piece) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose);
    {
        ClippedLines lines(file.get());
        for (qsizetype at = 0; at < text.size(); at += piece)
            lines.write(text.mid(at, piece));
    }
    std::rewind(file.get());
    QByteArray out;
    char buffer[4096];
    while (const size_t got = std::fread(buffer, 1, sizeof buffer, file.get()))
        out.append(buffer, qsizetype(got));
    return out;
}
} // namespace

void TestClippedLines::linesKeepTheirStartAndEnd_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    const qint64 whole = ClippedLines::HEAD + ClippedLines::TAIL;
    const QByteArray head(ClippedLines::HEAD, 'h'), tail(ClippedLines::TAIL, 't');
    QTest::newRow("short lines") << QByteArray("one\n\ntwo\n") << QByteArray("one\n\ntwo\n");
    QTest::newRow("as long as may be") << QByteArray(whole, 'a') + "\nb\n" << QByteArray(whole, 'a') + "\nb\n";
    QTest::newRow("20 MB between two short lines")
        << "a\n" + head + QByteArray(20 << 20, 'x') + tail + "\nb\n"
        << "a\n" + head + " [... " + QByteArray::number(20 << 20) + " bytes left out ...] " + tail + "\nb\n";
    QTest::newRow("no line end at the end") << head + QByteArray(1000, 'x') + tail
                                            << head + " [... 1000 bytes left out ...] " + tail;
    // two-byte characters from the start: the cuts fall between them
    const QByteArray umlauts = QByteArray("\xc3\xbc").repeated(2000);
    QTest::newRow("characters of two bytes")
        << umlauts + "\n"
        << umlauts.left(ClippedLines::HEAD) + " [... " + QByteArray::number(4000 - whole) + " bytes left out ...] " +
               umlauts.left(ClippedLines::TAIL) + "\n";
}

void TestClippedLines::linesKeepTheirStartAndEnd() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    for (const qsizetype piece : {qsizetype(1) << 30, qsizetype(7), qsizetype(4093)})
        QCOMPARE(written(text, piece), expected);
}

void TestClippedLines::commandPrintsAHugeTitleShortened_data() {
    QTest::addColumn<QByteArray>("code"); // the module's own, JSON-escaped
    QTest::newRow("a module with code") << QByteArray("import os\\n");
    QTest::newRow("a module without code of its own") << QByteArray();
}

// A design whose module title is 20 MB: the command names it in a line a terminal shows.
void TestClippedLines::commandPrintsAHugeTitleShortened() {
    QFETCH(QByteArray, code);
    QTemporaryDir dir;
    QFile design(dir.filePath("title.oop"));
    QVERIFY(design.open(QIODevice::WriteOnly));
    design.write("{\"items\": [{\"item_type\": \"Module\", \"item_id\": \"a00001\", \"code\": \"" + code + "\", \"title\": \"" +
                 QByteArray(20 << 20, 'x') +
                 "\"}, {\"item_type\": \"Function\", \"item_id\": \"a00002\", \"title\": \"f\", "
                 "\"parent_id\": \"a00001\", \"code\": \"def f():\\n    pass\\n\"}], \"connections_list\": []}");
    design.close();
    QProcess p;
    p.start(QStringLiteral(QUORVIN_BINARY_DIR "/bin/quorvin-cli"), {"check", design.fileName()});
    QVERIFY(p.waitForFinished(60000));
    const QByteArray out = p.readAllStandardOutput();
    QVERIFY2(out.size() < 2000, qPrintable(QString::number(out.size())));
    QVERIFY2(out.contains("Module xxx") && out.contains("bytes left out") && out.contains("xxx would not be written"),
             out.constData());
}

QTEST_MAIN(TestClippedLines)
#include "tst_clipped_lines.moc"
