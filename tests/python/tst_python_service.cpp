// The C++ client of the Python helper: answers, errors, and what happens when the
// helper is missing, dies or hangs.
#include "python/AsciiJsonWriter.h"
#include "python/PythonService.h"
#include "settings/Settings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Drives PythonService against the real helper script, shell scripts posing as the interpreter and
// a small echo helper, and compares the text AsciiJsonWriter produces with what nlohmann dumps.
// Blocking call() returns its Reply directly, while request() hands it to a callback once the
// event loop runs, so those tests wait with the QTRY macros. A function ending in _data supplies
// the rows for the test of the same name. The tests share the temporary folder and the
// python_interpreter setting; init() resets the setting before each row, and every test builds its
// own service.
class TestPythonService : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once, ahead of the first init(), so QStandardPaths already points at its
    // test locations when the settings are first written here.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir_.isValid());
    }
    // Several tests leave the path of a broken interpreter in the setting. Without this reset the
    // next test would start its helper with it.
    void init() { get_settings().set("python_interpreter", ""); }

    void answersAndHelperErrors() {
        PythonService service;
        service.set_script_path(QUORVIN_SOURCE_DIR "/python/quorvin_service.py");
        const auto ping = service.call("ping", nlohmann::json::object());
        QVERIFY2(ping.ok, qPrintable(ping.error));
        QCOMPARE(ping.result.value("protocol", 0), 1);

        // A refusal by a living helper gives ok false and unavailable false. Losing the helper
        // sets unavailable, so callers can tell a bad request from a missing service.
        const auto unknown = service.call("no_such_method", nlohmann::json::object());
        QVERIFY(!unknown.ok);
        QVERIFY(!unknown.unavailable);
        QVERIFY(unknown.error.contains("unknown method"));
        QVERIFY(service.is_running()); // one bad request does not end it

        // texts beyond ASCII travel both ways intact
        const auto read = service.call(
            "syntax_readings", {{"modules", {{{"id", "m"}, {"code", "from m\xc3\xbc import \xc3\x9f\n"}}}}});
        QVERIFY2(read.ok, qPrintable(read.error));
        // Element 1 of an import entry is the module name, here the two UTF-8 bytes of U+00FC
        // between "from m" and "import". Comparing bytes shows that neither direction re-encoded
        // them.
        QCOMPARE(read.result["modules"][0]["imports"][0][1].get<std::string>(), std::string("m\xc3\xbc"));
    }

    // Requests are written by a writer of our own; the helper must read what nlohmann
    // would have written, byte for byte, whatever the texts hold.
    void requestTextsAreWrittenAsNlohmannWritesThem_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("plain code") << QByteArray("def f(a, b=2):\n    return a / b  # ok\n");
        QTest::newRow("quotes, backslashes, controls, DEL")
            << QByteArray("s = \"a\\b\"\t\r\f\b\x01\x1f\x7f'");
        // One character of each encoded length, U+00FC, U+20AC and U+1F600, then U+10FFFF, the
        // last code point there is. In ASCII output the last two each need a surrogate pair.
        QTest::newRow("two, three and four bytes") << QByteArray("\xc3\xbc \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf");
        // The literal is split after \x80 because a hex escape takes in every hex digit that
        // follows, and the "b" would become part of it. 80 and BF can only continue a sequence;
        // C0, C1, F5 and FF occur in no valid UTF-8.
        QTest::newRow("bytes no sequence starts with") << QByteArray("a\x80" "b\xbf\xc0\xc1\xf5\xff");
        // E2 82 is broken off by "x", E0 must be followed by A0 to BF and gets 80, and F0 9F 98
        // lacks its fourth byte. These rows check how many bytes one replacement character stands
        // for.
        QTest::newRow("sequences broken inside") << QByteArray("\xe2\x82x \xe0\x80\x80 \xf0\x9f\x98");
        // ED A0 80 would decode to the surrogate U+D800, C0 AF is "/" in two bytes instead of one,
        // and F4 90 80 80 would be U+110000, one past the end of the range.
        QTest::newRow("surrogates, overlong, beyond the range") << QByteArray("\xed\xa0\x80 \xc0\xaf \xf4\x90\x80\x80");
        QTest::newRow("cut at the end") << QByteArray("ok \xf0\x9f");
        // The explicit length keeps the bytes after the NUL; built from the pointer alone, the
        // array would end at "a".
        QTest::newRow("NUL inside") << QByteArray("a\0b", 3);
    }
    void requestTextsAreWrittenAsNlohmannWritesThem() {
        QFETCH(QByteArray, text);
        // The text sits inside nested arrays and objects next to numbers, booleans, a null and a
        // non-ASCII key, so separators, nesting and key escaping are compared along with the
        // string itself.
        const nlohmann::json value = {{"files", {{{"code", text.toStdString()}, {"id", 3}, {"ok", true}},
                                                  {{"line", nullptr}, {"x", 1.5}, {"\xc3\xa9", {}}}}},
                                      {"with_ids", false}};
        std::string written;
        AsciiJsonWriter::append(written, value);
        // Indent -1 means compact output and true escapes everything beyond ASCII. The replace
        // handler is needed because dump() throws on invalid UTF-8 by default, and several rows
        // hold such bytes.
        QCOMPARE(QByteArray::fromStdString(written),
                 QByteArray::fromStdString(value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace)));
    }

    // Module texts are written straight from their UTF-16, as their UTF-8 would be.
    void textsAreWrittenAsTheirUtf8Is_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain and escapes") << QString("def f():\n\treturn \"a\\b\" \x01\x1f\x7f\b\f\r");
        QTest::newRow("beyond ASCII") << QString::fromUtf8("\xc3\xbc \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbd");
        QTest::newRow("NUL inside") << QString::fromUtf16(u"a\0b", 3);
        QTest::newRow("lone surrogates") << QString::fromUtf16(u"\xd800a \xdc00 \xdbff", 6);
        // The high surrogate is the last unit, so a writer looking for its low half has to check
        // the length first.
        QTest::newRow("high surrogate at the end") << QString::fromUtf16(u"ab\xd83d", 3);
    }
    void textsAreWrittenAsTheirUtf8Is() {
        QFETCH(QString, text);
        std::string direct, converted;
        AsciiJsonWriter::append_string(direct, text);
        // The detour through toStdString() sets the expectation: whatever Qt turns a lone
        // surrogate into there, the direct UTF-16 path must write the same.
        AsciiJsonWriter::append_string(converted, text.toStdString());
        QCOMPARE(QByteArray::fromStdString(direct), QByteArray::fromStdString(converted));
    }

    void unreachableHelperIsReportedAndTheNextCallStartsAgain_data() {
        QTest::addColumn<QString>("interpreter"); // "%1" is the test's temporary folder
        QTest::addColumn<QString>("error");
        QTest::newRow("missing program") << "%1/no-python"
                                         << "could not be started";
        QTest::newRow("dies at once") << "%1/dies.sh"
                                      << "stopped";
        QTest::newRow("never answers") << "%1/hangs.sh"
                                       << "did not answer in time";
    }
    void unreachableHelperIsReportedAndTheNextCallStartsAgain() {
        QFETCH(QString, interpreter);
        QFETCH(QString, error);
        _script("dies.sh", "#!/bin/sh\nexit 3\n");
        // exec replaces the shell with sleep, so the process the service started is the sleeping
        // one and ending it leaves no child behind.
        _script("hangs.sh", "#!/bin/sh\nexec sleep 30\n");
        PythonService service;
        service.set_script_path(QUORVIN_SOURCE_DIR "/python/quorvin_service.py");
        get_settings().set("python_interpreter", interpreter.arg(dir_.path()));
        // 500 ms keeps the hanging row short, well below the 30 seconds its script sleeps.
        const auto bad = service.call("ping", nlohmann::json::object(), 500);
        QVERIFY(!bad.ok);
        QVERIFY(bad.unavailable);
        QVERIFY2(bad.error.contains(error), qPrintable(bad.error));
        QVERIFY(!service.is_running());

        // The same service object is used again, so this also shows that the interpreter setting
        // is read anew for the next start and that the failure is not remembered.
        get_settings().set("python_interpreter", "");
        const auto good = service.call("ping", nlohmann::json::object());
        QVERIFY2(good.ok, qPrintable(good.error));
    }

    // Whatever the interpreter prints first, it is named long before a request times out.
    void wrongInterpreterIsNamedAtStart_data() {
        QTest::addColumn<QByteArray>("script"); // the interpreter: a shell script
        QTest::addColumn<QString>("error");
        // The script stays alive after printing, so the error has to come from the first line it
        // wrote, not from its exit.
        QTest::newRow("a banner") << QByteArray("echo 'Python 2.7.18 (default)'; exec sleep 30")
                                  << "does not run Quorvin's Python helper: it printed \"Python 2.7.18 (default)\"";
        // No newline ever arrives, so waiting for a complete line would run into the timeout. The
        // expected message also shows the trailing space of the prompt trimmed.
        QTest::newRow("a prompt, no line end") << QByteArray("printf '>>> '; exec sleep 30")
                                               << "it printed \">>>\"";
        // A well-formed greeting with the wrong number: 7 is compared with the 1 this program
        // speaks, and both appear in the message.
        QTest::newRow("another protocol") << QByteArray("echo '{\"quorvin_helper\": 7}'; exec sleep 30")
                                          << "speaks protocol 7, this program protocol 1";
        QTest::newRow("ends before greeting") << QByteArray("echo 'SyntaxError' >&2; exit 1")
                                              << "stopped before it was ready";
    }
    void wrongInterpreterIsNamedAtStart() {
        QFETCH(QByteArray, script);
        QFETCH(QString, error);
        _script("other.sh", "#!/bin/sh\n" + script + "\n");
        get_settings().set("python_interpreter", dir_.path() + "/other.sh");
        PythonService service;
        service.set_script_path(QUORVIN_SOURCE_DIR "/python/quorvin_service.py");
        QElapsedTimer clock;
        clock.start();
        // The limit of 20 seconds is far above the 5 seconds allowed at the end, so an error that
        // came from the timeout would fail the test.
        const auto bad = service.call("ping", nlohmann::json::object(), 20000);
        QVERIFY2(bad.error.contains(error), qPrintable(bad.error));
        QVERIFY2(bad.error.contains("other.sh"), qPrintable(bad.error));
        QVERIFY(bad.unavailable);
        QString later; // the asynchronous path names it too
        service.request("ping", {}, nullptr, [&](const PythonService::Reply& r) { later = r.error; });
        QTRY_VERIFY(!later.isEmpty());
        QVERIFY2(later.contains(error), qPrintable(later));
        // The clock covers both failed starts, the blocking one and the asynchronous one.
        QVERIFY(clock.elapsed() < 5000);
    }

    void missingScriptIsReported() {
        PythonService service;
        service.set_script_path(dir_.path() + "/absent.py");
        const auto reply = service.call("ping", nlohmann::json::object());
        QVERIFY(reply.unavailable);
        QVERIFY(reply.error.contains("absent.py"));
    }

    // The asynchronous path, against a small echo helper that can be told to sleep.
    void answersArriveLaterOnTheEventLoop() {
        PythonService service;
        service.set_script_path(_echo_helper());
        QStringList got;
        service.request("echo", {{"n", 1}}, nullptr, [&](const PythonService::Reply& r) {
            got << (r.ok ? QString::number(r.result.value("n", 0)) : r.error);
        });
        QVERIFY(got.isEmpty()); // never from inside the call
        QTRY_COMPARE(got, QStringList{"1"});
        // An answered request must leave the list of open ones, not merely have its callback run.
        QCOMPARE(service.pending_count(), 0);
    }

    void olderAnswersOfALatestOnlyKindAreDropped() {
        PythonService service;
        service.set_script_path(_echo_helper());
        QStringList got;
        auto note = [&](const PythonService::Reply& r) { got << QString::number(r.result.value("n", 0)); };
        PythonService::RequestOptions latest;
        latest.latest_only_kind = "complete";
        // This one occupies the helper for 0.3 seconds. Request 2 waits behind it and gives way to
        // 3, and the answer to 1 is dropped because newer requests of its kind exist. Request 4
        // does not wait for the kind, so it reaches the helper ahead of 3 and the result is 4,
        // then 3.
        service.request("sleep", {{"n", 1}, {"seconds", 0.3}}, nullptr, note, latest);
        service.request("echo", {{"n", 2}}, nullptr, note, latest); // replaced by 3 before it is sent
        service.request("echo", {{"n", 3}}, nullptr, note, latest);
        service.request("echo", {{"n", 4}}, nullptr, note); // of no kind: always answered
        QTRY_COMPARE(got, (QStringList{"4", "3"}));
        // QTRY_COMPARE returns as soon as the lists match, so a little more time is given for a
        // dropped answer to turn up after all.
        QTest::qWait(100);
        QCOMPARE(got, (QStringList{"4", "3"}));
    }

    void callWaitsWhileRequestsAreOpenAndKeepsTheirAnswers() {
        PythonService service;
        service.set_script_path(_echo_helper());
        QStringList got;
        service.request("sleep", {{"n", 1}, {"seconds", 0.1}}, nullptr, [&](const PythonService::Reply& r) {
            got << QString::number(r.result.value("n", 0));
        });
        // The helper works through its input in order, so the answer to request 1 comes down the
        // pipe first. The call has to read past it and keep it for its callback while waiting for
        // its own.
        const auto reply = service.call("echo", {{"n", 2}});
        QVERIFY2(reply.ok, qPrintable(reply.error));
        QCOMPARE(reply.result.value("n", 0), 2);
        QVERIFY(got.isEmpty()); // read during the call, delivered by the event loop
        QTRY_COMPARE(got, QStringList{"1"});
    }

    void noCallbackAfterCancelOrForADestroyedContext() {
        PythonService service;
        service.set_script_path(_echo_helper());
        int calls = 0;
        auto count = [&](const PythonService::Reply&) { ++calls; };
        const qint64 id = service.request("echo", {}, nullptr, count);
        service.cancel(id);
        auto* context = new QObject;
        service.request("echo", {}, context, count);
        delete context;
        bool last = false;
        // A marker behind the other two: the helper answers in order, so once this callback has
        // run, an answer to either earlier request would already have been handled.
        service.request("echo", {}, nullptr, [&](const PythonService::Reply&) { last = true; });
        QTRY_VERIFY(last);
        QCOMPARE(calls, 0);
    }

    void lostHelperAnswersEveryOpenRequestAndTheNextStartsAgain_data() {
        QTest::addColumn<bool>("kill");
        QTest::addColumn<QString>("error");
        QTest::newRow("timeout") << false << "did not answer in time";
        QTest::newRow("killed") << true << "stopped";
    }
    void lostHelperAnswersEveryOpenRequestAndTheNextStartsAgain() {
        QFETCH(bool, kill);
        QFETCH(QString, error);
        PythonService service;
        service.set_script_path(_echo_helper());
        QStringList errors;
        auto note = [&](const PythonService::Reply& r) {
            // A failing QVERIFY leaves just this lambda, before the error is noted, so the wait
            // for two errors below would fail as well.
            QVERIFY(r.unavailable);
            errors << r.error;
        };
        PythonService::RequestOptions options;
        // The killed row gets 10 seconds so that its requests cannot expire first; the elapsed
        // check of 5 seconds then proves that the death itself was noticed.
        options.timeout_ms = kill ? 10000 : 300;
        // The long sleep blocks the helper, so the echo queued behind it is still open when the
        // helper is lost and both must be answered with the error.
        service.request("sleep", {{"seconds", 30}}, nullptr, note, options);
        service.request("echo", {}, nullptr, note, options);
        // The process id is read after this wait because it must belong to a running helper: it is
        // the target of the signal and is compared with the new helper's id at the end.
        QTRY_VERIFY(service.is_running());
        const qint64 first = service.process_id();
        QElapsedTimer clock;
        clock.start();
        if (kill)
            ::kill(pid_t(first), SIGKILL);
        QTRY_COMPARE(errors.size(), 2);
        QVERIFY(clock.elapsed() < 5000);
        for (const QString& e : errors)
            QVERIFY2(e.contains(error), qPrintable(e));
        QVERIFY(!service.is_running());

        bool answered = false;
        service.request("echo", {}, nullptr, [&](const PythonService::Reply& r) { answered = r.ok; });
        QTRY_VERIFY(answered);
        QVERIFY(service.process_id() != first);
    }

    // An answer line may come in many pieces, several may come in one.
    void answersAreReadWholeWhateverPiecesTheyComeIn() {
        PythonService service;
        service.set_script_path(_echo_helper());
        const std::string large(3 * 1024 * 1024, 'x');
        QStringList got;
        auto note = [&](const PythonService::Reply& r) {
            got << (r.ok ? QString::number(r.result.value("n", 0)) + ":" +
                               QString::number(r.result.value("text", std::string()).size())
                         : r.error);
        };
        // 3 MiB in pieces of 100000 characters makes 32 writes, with a pause after each, so the
        // reader has to collect many chunks before it sees the line end.
        service.request("echo", {{"n", 1}, {"text", large}, {"piece", 100000}, {"pause", 0.002}}, nullptr,
                        note);
        // "hold" writes its answer without flushing, so it leaves Python's buffer together with
        // the first 7 characters of answer 3. One read can then hold a whole line and the start of
        // another.
        service.request("hold", {{"n", 2}, {"text", "ab"}}, nullptr, note);
        service.request("echo", {{"n", 3}, {"text", "abc"}, {"piece", 7}, {"pause", 0.01}}, nullptr, note);
        QTRY_COMPARE(got, (QStringList{"1:" + QString::number(large.size()), "2:2", "3:3"}));

        // half an answer from a helper that then hangs is no part of the next helper's first
        got.clear();
        PythonService::RequestOptions options;
        options.timeout_ms = 300;
        // Half an answer carries no line end and stays in the reader as an unfinished line until
        // the timeout. If it survived the restart, it would be glued to the front of the next
        // helper's output and spoil it.
        service.request("half", {{"n", 4}, {"text", "abcd"}}, nullptr, note, options);
        QTRY_COMPARE(got.size(), 1);
        QVERIFY2(got[0].contains("did not answer in time"), qPrintable(got[0]));
        const auto next = service.call("echo", {{"n", 5}});
        QVERIFY2(next.ok, qPrintable(next.error));
        QCOMPARE(next.result.value("n", 0), 5);
    }

    void noInterpreterIsAnsweredLaterAsUnavailable() {
        PythonService service;
        get_settings().set("python_interpreter", dir_.path() + "/no-python");
        QString error;
        service.request("ping", {}, nullptr, [&](const PythonService::Reply& r) { error = r.error; });
        // A failed start is reported like any other answer, after request() has returned, so
        // callers need not expect their callback to run inside it.
        QVERIFY(error.isEmpty());
        QTRY_VERIFY(error.contains("could not be started"));
    }

private:
    // An echo helper: answers every request with its params, after sleeping
    // params.seconds for the method "sleep"; in pieces of params.piece characters written
    // params.pause seconds apart; for "hold" not before the next answer; for "half" only
    // half of the answer, and then nothing.
    QString _echo_helper() {
        const QString path = dir_.path() + "/echo_helper.py";
        // The script is the same for all tests, so the first one to ask writes it into the shared
        // folder and later ones reuse it.
        if (!QFile::exists(path)) {
            QFile f(path);
            // The greeting has to be the first line out, and flushed, since Python buffers output
            // to a pipe. After that each input line is one JSON request. "or {}" turns null params
            // into an empty object, and without a piece size the step is the whole answer, written
            // in one go.
            if (f.open(QIODevice::WriteOnly))
                f.write("import json, sys, time\n"
                        "print('{\"quorvin_helper\": 1}', flush=True)\n"
                        "for line in sys.stdin:\n"
                        "    r = json.loads(line)\n"
                        "    p = r.get('params') or {}\n"
                        "    if r['method'] == 'sleep':\n"
                        "        time.sleep(p.get('seconds', 0))\n"
                        "    answer = json.dumps({'id': r['id'], 'result': p}) + '\\n'\n"
                        "    if r['method'] == 'hold':\n"
                        "        sys.stdout.write(answer)\n"
                        "        continue\n"
                        "    if r['method'] == 'half':\n"
                        "        answer = answer[:len(answer) // 2]\n"
                        "    step = p.get('piece') or len(answer)\n"
                        "    for i in range(0, len(answer), step):\n"
                        "        sys.stdout.write(answer[i:i + step])\n"
                        "        sys.stdout.flush()\n"
                        "        time.sleep(p.get('pause', 0))\n"
                        "    if r['method'] == 'half':\n"
                        "        time.sleep(30)\n");
        }
        return path;
    }
    void _script(const QString& name, const QByteArray& text) {
        QFile f(dir_.path() + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        // Closed before it is run: the text must be on disk, and Linux refuses to execute a file
        // that is still open for writing. WriteOnly truncates, so other.sh can be rewritten for
        // each row.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Holds the scripts and the echo helper for the whole run and is deleted with the test object.
    QTemporaryDir dir_;
};

// Creates the application object whose event loop the asynchronous tests need. The moc output is
// included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestPythonService)
#include "tst_python_service.moc"
