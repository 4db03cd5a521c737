/*
 * Pins down how throwGeneralException builds its message, "module - line : text" with printf-style
 * directives filled in and a limit of 2047 characters, and which handlers catch the result.
 * messageOf turns a raise into a string, so that most tests are one comparison. The later tests
 * cover a caller-supplied thrower with its own exception type and one raising site used by two
 * threads at once.
 */
#include "app/general_exception.h"

#include <QtTest>

#include <atomic>
#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs `raise` and returns the message of the GeneralException it throws.
template <typename F>
std::string messageOf(F raise)
{
    try {
        raise();
    } catch (const GeneralException &e) {
        // The std::string copies the text here, before the exception is destroyed at the end of
        // the handler.
        return e.message();
    }
    // No test expects this text, so a raise that returns shows up as a failed comparison.
    return "<nothing raised>";
}

} // namespace

class TestGeneralException : public QObject
{
    Q_OBJECT

private slots:
    void messageCarriesModuleLineAndText();
    void directivesTakeTheArguments();
    void argumentsAreNeverFormats();
    void combinedFormatIsCutBeforeFilling();
    void finalMessageIsCutAt2047();
    void stdExceptionHandlerDoesNotCatchIt();
    void sitesOwnTheirBuffers();
    void throwerTakesTheSameMessage();
    void oneSiteRaisedOnTwoThreadsAtOnce();
};

namespace {

// An exception of its own type, carrying a value beside the message.
class Carrying : public GeneralException
{
public:
    // The text goes to the base class, so a handler for GeneralException reads the same message
    // without knowing this type.
    Carrying(const char *text, int value)
        : GeneralException(text)
        , value(value)
    {
    }
    int value;
};

} // namespace

void TestGeneralException::messageCarriesModuleLineAndText()
{
    const std::string message = messageOf([] { throwGeneralException("frame", 42, "plain text"); });
    QCOMPARE(QString::fromStdString(message), QStringLiteral("frame - 42 : plain text"));
}

void TestGeneralException::directivesTakeTheArguments()
{
    const std::string message = messageOf([] {
        throwGeneralException("distance_widget", 7, "value at line [%d] index [%d] is [%s]", 3, -12,
                              "x,y");
    });
    QCOMPARE(QString::fromStdString(message),
             QStringLiteral("distance_widget - 7 : value at line [3] index [-12] is [x,y]"));
}

void TestGeneralException::argumentsAreNeverFormats()
{
    // Were the filled message used as a format once more, the %s, %d and %n in the path would ask
    // for arguments that do not exist.
    const std::string message = messageOf(
        [] { throwGeneralException("frame", 1, "Failed to open file [%s]", "C:/100%s%d%n.txt"); });
    QCOMPARE(QString::fromStdString(message),
             QStringLiteral("frame - 1 : Failed to open file [C:/100%s%d%n.txt]"));
}

void TestGeneralException::combinedFormatIsCutBeforeFilling()
{
    // "frame - 5 : " is 12 characters; the format below is cut so that its
    // directive falls outside the first 2047 characters and takes no argument.
    static const std::string longFormat = std::string(2040, 'x') + "[%d]";
    // Prefix and format make 12 + 2044 = 2056 characters. The first 2047 hold the prefix and 2035
    // of the 2040 x's, so "[%d]" is cut off and 123 is left unused.
    const std::string message =
        messageOf([] { throwGeneralException("frame", 5, longFormat.c_str(), 123); });
    QCOMPARE(message.size(), size_t(2047));
    QCOMPARE(message.substr(0, 12), std::string("frame - 5 : "));
    QVERIFY(message.find("123") == std::string::npos);
    // Positions 2045 and 2046 are the last two; both still belong to the run of x's.
    QCOMPARE(message.substr(2045), std::string("xx"));
}

void TestGeneralException::finalMessageIsCutAt2047()
{
    // Static, so that the lambda can use it without a capture. Here the format is short and the
    // filled text is too long: 33 characters up to the bracket leave room for 2014 p's, and the
    // closing bracket is lost.
    static const std::string longArgument(5000, 'p');
    const std::string message = messageOf([] {
        throwGeneralException("frame", 9, "Failed to open file [%s]", longArgument.c_str());
    });
    QCOMPARE(message.size(), size_t(2047));
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    QVERIFY(message.rfind("frame - 9 : Failed to open file [ppp", 0) == 0);
    QCOMPARE(message.back(), 'p');
}

void TestGeneralException::stdExceptionHandlerDoesNotCatchIt()
{
    bool caughtAsStd = false;
    bool caughtAsOwn = false;
    try {
        // The inner handler is tried first, so a GeneralException derived from std::exception
        // would stop there. As it is not, code that catches std::exception lets these errors pass
        // to an outer handler.
        try {
            throwGeneralException("frame", 1, "index [%d] is out of bounds", 3);
        } catch (const std::exception &) {
            caughtAsStd = true;
        }
    } catch (const GeneralException &e) {
        caughtAsOwn = true;
        QCOMPARE(QString::fromLatin1(e.message()),
                 QStringLiteral("frame - 1 : index [3] is out of bounds"));
    }
    QVERIFY(!caughtAsStd);
    QVERIFY(caughtAsOwn);
}

void TestGeneralException::sitesOwnTheirBuffers()
{
    // The message of an exception raised earlier survives a later raise at
    // another site: each exception holds its own copy, each site its buffers.
    GeneralException *first = nullptr;
    try {
        throwGeneralException("frame", 1, "first [%d]", 1);
    } catch (const GeneralException &e) {
        // The thrown object ends with this handler, so a copy on the heap is kept to be read after
        // the second raise.
        first = new GeneralException(e);
    }
    QVERIFY(first);
    const std::string second =
        messageOf([] { throwGeneralException("frame", 2, "second [%d]", 2); });
    QCOMPARE(QString::fromLatin1(first->message()), QStringLiteral("frame - 1 : first [1]"));
    QCOMPARE(QString::fromStdString(second), QStringLiteral("frame - 2 : second [2]"));
    delete first;
}

void TestGeneralException::throwerTakesTheSameMessage()
{
    const int carried = 17;
    // The thrower receives just the finished text; the value reaches the exception through the
    // capture.
    const auto thrower = [&](const char *message) { throw Carrying(message, carried); };
    try {
        // In the format, %% gives a single percent sign, while the %s inside the argument "a%sb"
        // is plain text and stays.
        throwGeneralExceptionThrough(thrower, "frame", 3, "value [%d] of [%s] is 100%%", 4, "a%sb");
        QFAIL("nothing was thrown");
    } catch (const Carrying &e) {
        QCOMPARE(e.value, carried);
        QCOMPARE(QString::fromLatin1(e.message()),
                 QStringLiteral("frame - 3 : value [4] of [a%sb] is 100%"));
    }
    // Caught as the program's one exception type, too.
    const std::string message =
        messageOf([&] { throwGeneralExceptionThrough(thrower, "frame", 5, "plain"); });
    QCOMPARE(QString::fromStdString(message), QStringLiteral("frame - 5 : plain"));
}

// Files are read on several threads, so one site may raise on two threads at
// once; each message must still be its own raise's, never the other's or a mix.
void TestGeneralException::oneSiteRaisedOnTwoThreadsAtOnce()
{
    // Both threads call this one lambda, which makes it a single raising site. Written out once
    // per thread, the calls would be two sites and nothing would be shared.
    const auto raise = [](int value, const char *name) {
        throwGeneralException("frame", 9, "value [%d] of file [%s] is not a number", value, name);
    };
    const auto throwThrough = [](int value, const char *name) {
        const auto thrower = [&](const char *message) { throw Carrying(message, value); };
        throwGeneralExceptionThrough(thrower, "frame", 10, "field [%d] in [%s]", value, name);
    };
    // The workers only count mismatches, in an atomic because both may add to it; the QtTest check
    // is left to the main thread.
    std::atomic<int> wrong { 0 };
    const auto work = [&](const char *name) {
        for (int i = 0; i < 20000; ++i) {
            const std::string expected = "frame - 9 : value [" + std::to_string(i) + "] of file ["
                                         + name + "] is not a number";
            // The number changes with each pass and the name differs per thread, so a message from
            // another raise cannot match.
            if (messageOf([&] { raise(i, name); }) != expected)
                ++wrong;
            try {
                throwThrough(i, name);
            } catch (const Carrying &e) {
                // The value travels beside the text, so both are checked: they must come from the
                // same raise.
                if (e.value != i
                    || std::string(e.message())
                           != "frame - 10 : field [" + std::to_string(i) + "] in [" + name + "]")
                    ++wrong;
            }
        }
    };
    std::vector<std::thread> threads;
    // The names differ in length, so a short message written over a longer one would leave a
    // visible tail.
    threads.emplace_back(work, "a-rather-long-first-name.csv");
    threads.emplace_back(work, "b.csv");
    for (std::thread &thread : threads)
        thread.join();
    // Read after both joins, when no worker can still add to the count.
    QCOMPARE(wrong.load(), 0);
}

// Nothing here needs an event loop or an application object, so none is created.
QTEST_APPLESS_MAIN(TestGeneralException)
#include "tst_general_exception.moc"
