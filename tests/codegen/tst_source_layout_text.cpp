// A module written back as it was read: the texts joined in sibling order, an item made at
// column 0 placed at its depth (its strings untouched), the identifier comments of the
// merge with docstrings, and the line of every item in what was written.
#include "codegen/LineMapper.h"
#include "codegen/ModuleText.h"
#include "codegen/SourceLayoutText.h"

#include <QtTest>

namespace {

CodeNode node(const QString& id, const QString& kind, const QString& title, const QString& code) {
    CodeNode n;
    n.record = {{"item_id", id.toStdString()},   {"created_at", "Monday | 04 January 2027 | 12:00:00"},
                {"author", "ada"},               {"item_type", kind.toStdString()},
                {"title", title.toStdString()},  {"revision", "1.0"},
                {"code", code.toStdString()},    {"item_suppress", false}};
    return n;
}

// An imported module: a head, a class with a member as read (indented) and one made in the
// window (column 0, a string whose second line starts at column 0), a statement between
// definitions, a suppressed function.
CodeNode sample() {
    CodeNode module = node("aaaaaa", "Module", "m", "\"\"\"Doc.\"\"\"\nimport os");
    module.record["layout"] = "source";
    CodeNode cls = node("bbbbbb", "Class", "C", "\n\n# about C\nclass C:\n    x = 1");
    cls.children.push_back(node("cccccc", "Method", "read", "\n    def read(self):\n        return self.x"));
    cls.children.push_back(node("dddddd", "Method", "made", "def made(self):\n    return '''a\nb'''"));
    module.children.push_back(cls);
    module.children.push_back(node("eeeeee", "Entry Point", "Module Code", "\nY = C()\n"));
    CodeNode gone = node("ffffff", "Function", "gone", "def gone():\n    pass");
    gone.record["item_suppress"] = true;
    module.children.push_back(gone);
    return module;
}

} // namespace

class TestSourceLayoutText : public QObject {
    Q_OBJECT
private slots:
    void textsAreJoinedInSiblingOrder_data() {
        QTest::addColumn<bool>("doc");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("lines"); // module, C, read, made, Module Code
        QTest::newRow("without docstrings")
            << false
            << QString("\"\"\"Doc.\"\"\"\nimport os\n\n\n# about C\nclass C:\n    x = 1\n\n    def read(self):\n"
                       "        return self.x\n    def made(self):\n        return '''a\nb'''\n\nY = C()\n")
            << QList<int>{1, 6, 9, 11, 15};
        QTest::newRow("with docstrings")
            << true
            << QString("\"\"\"Doc.\"\"\"\nimport os\n\n\n# about C\n"
                       "# || Item ID : bbbbbb || Created at : Monday | 04 January 2027 | 12:00:00\n"
                       "# || Item Author : ada || Item Revision : 1.0\nclass C:\n    x = 1\n\n"
                       "    # || Item ID : cccccc || Created at : Monday | 04 January 2027 | 12:00:00\n"
                       "    # || Item Author : ada || Item Revision : 1.0\n    def read(self):\n"
                       "        return self.x\n"
                       "    # || Item ID : dddddd || Created at : Monday | 04 January 2027 | 12:00:00\n"
                       "    # || Item Author : ada || Item Revision : 1.0\n    def made(self):\n"
                       "        return '''a\nb'''\n\n"
                       "# || Item ID : eeeeee || Created at : Monday | 04 January 2027 | 12:00:00\n"
                       "# || Item Author : ada || Item Revision : 1.0\nY = C()\n")
            << QList<int>{1, 8, 13, 17, 23};
    }
    void textsAreJoinedInSiblingOrder() {
        QFETCH(bool, doc);
        QFETCH(QString, text);
        QFETCH(QList<int>, lines);
        const CodeNode module = sample();
        const ModuleText built(module, doc);
        QVERIFY(built.has_code() && !built.refused());
        QCOMPARE(built.text(), text);
        QString written;
        const QHash<QString, int> at = SourceLayoutText::item_lines(module, doc, &written);
        QCOMPARE(written, text);
        const QStringList ids{"aaaaaa", "bbbbbb", "cccccc", "dddddd", "eeeeee"};
        for (qsizetype i = 0; i < ids.size(); ++i)
            QCOMPARE(at.value(ids[i]), lines[i]);
        QVERIFY(!at.contains("ffffff"));
        // the line mapping reads the file the merge wrote alike
        const QHash<QString, int> mapped = LineMapper::map_module(module, text);
        for (qsizetype i = 0; i < ids.size(); ++i)
            QCOMPARE(mapped.value(ids[i]), lines[i]);
    }

    // What sync compares: moved to the indentation the file has it at, a text is the same.
    void textsDifferingOnlyInTheirPlaceAreTheSame_data() {
        QTest::addColumn<QString>("design");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("same");
        QTest::newRow("indented as read") << "def m(self):\n    return '''a\nb'''"
                                          << "    def m(self):\n        return '''a\nb'''" << true;
        QTest::newRow("a body line changed") << "def m(self):\n    return 1" << "    def m(self):\n        return 2"
                                             << false;
        QTest::newRow("a string line moved") << "def m(self):\n    return '''a\nb'''"
                                             << "    def m(self):\n        return '''a\n    b'''" << false;
        QTest::newRow("a blank line more") << "def f():\n    pass" << "\ndef f():\n    pass" << false;
    }
    void textsDifferingOnlyInTheirPlaceAreTheSame() {
        QFETCH(QString, design);
        QFETCH(QString, file);
        QFETCH(bool, same);
        QCOMPARE(SourceLayoutText::same_text(design, file), same);
    }
};

QTEST_MAIN(TestSourceLayoutText)
#include "tst_source_layout_text.moc"
