// The C++ client of the Python helper: answers, errors, and what happens when the
// helper is missing, dies or hangs.
#include "python/PythonService.h"
#include "settings/Settings.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestPythonService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir_.isValid());
    }
    void init() { get_settings().set("python_interpreter", ""); }

    void answersAndHelperErrors() {
        PythonService service;
        service.set_script_path(QUORVIN_SOURCE_DIR "/python/quorvin_service.py");
        const auto ping = service.call("ping", nlohmann::json::object());
        QVERIFY2(ping.ok, qPrintable(ping.error));
        QCOMPARE(ping.result.value("protocol", 0), 1);

        const auto unknown = service.call("no_such_method", nlohmann::json::object());
        QVERIFY(!unknown.ok);
        QVERIFY(!unknown.unavailable);
        QVERIFY(unknown.error.contains("unknown method"));
        QVERIFY(service.is_running()); // one bad request does not end it

        // texts beyond ASCII travel both ways intact
        const auto read = service.call("syntax_readings",
            {{"modules", {{{"id", "m"}, {"code", "from m\xc3\xbc import \xc3\x9f\n"}}}}});
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.result["modules"][0]["imports"][0][1].get<std::string>(), std::string("m\xc3\xbc"));
    }

    void unreachableHelperIsReportedAndTheNextCallStartsAgain_data() {
        QTest::addColumn<QString>("interpreter"); // "%1" is the test's temporary folder
        QTest::addColumn<QString>("error");
        QTest::newRow("missing program") << "%1/no-python" << "could not be started";
        QTest::newRow("dies at once") << "%1/dies.sh" << "stopped";
        QTest::newRow("never answers") << "%1/hangs.sh" << "did not answer in time";
    }
    void unreachableHelperIsReportedAndTheNextCallStartsAgain() {
        QFETCH(QString, interpreter);
        QFETCH(QString, error);
        _script("dies.sh", "#!/bin/sh\nexit 3\n");
        _script("hangs.sh", "#!/bin/sh\nexec sleep 30\n");
        PythonService service;
        service.set_script_path(QUORVIN_SOURCE_DIR "/python/quorvin_service.py");
        get_settings().set("python_interpreter", interpreter.arg(dir_.path()));
        const auto bad = service.call("ping", nlohmann::json::object(), 500);
        QVERIFY(!bad.ok);
        QVERIFY(bad.unavailable);
        QVERIFY2(bad.error.contains(error), qPrintable(bad.error));
        QVERIFY(!service.is_running());

        get_settings().set("python_interpreter", "");
        const auto good = service.call("ping", nlohmann::json::object());
        QVERIFY2(good.ok, qPrintable(good.error));
    }

    void missingScriptIsReported() {
        PythonService service;
        service.set_script_path(dir_.path() + "/absent.py");
        const auto reply = service.call("ping", nlohmann::json::object());
        QVERIFY(reply.unavailable);
        QVERIFY(reply.error.contains("absent.py"));
    }

private:
    void _script(const QString& name, const QByteArray& text) {
        QFile f(dir_.path() + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QTemporaryDir dir_;
};

QTEST_MAIN(TestPythonService)
#include "tst_python_service.moc"
