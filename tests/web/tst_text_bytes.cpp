// The web module's text and byte helpers and its URL parts.
#include "text_bytes.h"
#include "web_request_worker.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

// Runs tables of inputs and expected results through the byte and text helpers, the memory helpers
// and the functions that take a URL apart. Positions in the text and byte helpers count from 1,
// while the memory offsets count from 0. Text is treated as bytes in a double-byte encoding:
// searching and case changes respect character pairs, but cutting does not. Each table function
// fills the rows that the test function of the same name then compares; the rows share no state,
// so their order is free.
class TstTextBytes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void find_text_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("what");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("fold");
        QTest::addColumn<int>("expected");
        // B0 starts a double-byte character that takes the next byte with it.
        QTest::newRow("second byte skipped") << "\xB0\x61\x61"_ba
                                             << "a"_ba << 1 << false << 3;
        // Folding must not change which bytes are looked at: position 2 belongs to B0 and is
        // passed over, so the match is at 3.
        QTest::newRow("second byte skipped, folded") << "\xB0\x61\x61"_ba
                                                     << "A"_ba << 1 << true << 3;
        // Starting at 2 lands inside the pair. That byte is still known to be a second byte, so
        // the search cannot simply begin a new character at the start position.
        QTest::newRow("start on a second byte") << "\xB0\x61\x61"_ba
                                                << "a"_ba << 2 << false << 3;
        // 61 and 41 are "a" and "A" on their own, but as second bytes they make two different
        // characters.
        QTest::newRow("second bytes exact when folding") << "\xB0\x61"_ba
                                                         << "\xB0\x41"_ba << 1 << true << -1;
        // Every byte above 0x80 binds the byte after it, also one that is itself a second byte.
        QTest::newRow("byte after any high byte exact when folding") << "\xB0\xB0\x61"_ba
                                                                     << "\xB0\xB0\x41"_ba << 1 << true << -1;
        QTest::newRow("double-byte equal when folding") << "\xB0\x61"_ba
                                                        << "\xB0\x61"_ba << 1 << true << 1;
        // The A at position 3 is the second byte of a pair, and without folding the "a" at 1 does
        // not match either.
        QTest::newRow("only trail byte matches") << "a\xB0\x41"_ba
                                                 << "A"_ba << 1 << false << -1;
        // 0x80 is the one high byte that takes no second byte, so the a after it is a character of
        // its own.
        QTest::newRow("0x80 stands alone") << "\x80\x61"_ba
                                           << "a"_ba << 1 << false << 2;
        // C1 and E1 are a letter's two cases in Latin-1; a locale-dependent case function could
        // wrongly join them.
        QTest::newRow("high bytes never fold") << "\xC1"_ba
                                               << "\xE1"_ba << 1 << true << -1;
        // The status line with its CR LF is 17 bytes long, so the next line starts at 18.
        QTest::newRow("folded header name") << "HTTP/1.1 200 OK\r\nset-cookie: a=1\r\n"_ba
                                            << "Set-Cookie: "_ba << 1 << true << 18;
        QTest::newRow("unfolded header name") << "HTTP/1.1 200 OK\r\nset-cookie: a=1\r\n"_ba
                                              << "Set-Cookie: "_ba << 1 << false << -1;
        // Starts below 1 are taken as 1; the result still counts from 1.
        QTest::newRow("start 0") << "abc"_ba
                                 << "a"_ba << 0 << false << 1;
        QTest::newRow("negative start") << "abc"_ba
                                        << "a"_ba << -5 << false << 1;
        QTest::newRow("start past the end") << "abc"_ba
                                            << "a"_ba << 4 << false << -1;
        // The start only says where to begin: the result is counted from the beginning of the
        // text, 6 and not 3.
        QTest::newRow("later occurrence") << "abcabc"_ba
                                          << "c"_ba << 4 << false << 6;
        QTest::newRow("empty what") << "abc"_ba
                                    << ""_ba << 1 << false << -1;
        QTest::newRow("empty text") << ""_ba
                                    << "a"_ba << 1 << false << -1;
        // "bc" matches at 2, but the text ends before the d; the search must not read on.
        QTest::newRow("longer than the rest") << "abc"_ba
                                              << "bcd"_ba << 1 << false << -1;
        // [ and { differ by 0x20 just as a letter's two cases do, so folding by that bit alone
        // would match them.
        QTest::newRow("folding is ASCII letters only") << "[ab"_ba
                                                       << "{"_ba << 1 << true << -1;
    }
    void find_text()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, what);
        QFETCH(int, start);
        QFETCH(bool, fold);
        QFETCH(int, expected);
        // The :: is needed because the test method of the same name hides the function. The cast
        // gives both sides one type, as QCOMPARE requires.
        QCOMPARE(::find_text(text, what, start, fold), qsizetype(expected));
    }

    void bytes_get_int32_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("expected");
        // The lowest byte comes first and missing bytes count as zero: 1 + 2 * 256 = 513.
        QTest::newRow("two bytes") << "\x01\x02"_ba << 1 << 513;
        QTest::newRow("past the end") << "\x01\x02"_ba << 3 << 0;
        // A position below 1 gives 0 here; it is not moved up to 1 as a search start is.
        QTest::newRow("position 0") << "\x01\x02"_ba << 0 << 0;
        QTest::newRow("negative") << "\xFF\xFF\xFF\xFF"_ba << 1 << -1;
        // Bytes 2 to 5 are 10 00 00 01, which read lowest first are 0x01000010. The _ba literal
        // keeps its zero bytes, as it knows its length.
        QTest::newRow("from position 2") << "\x00\x10\x00\x00\x01"_ba << 2 << 0x01000010;
        QTest::newRow("empty") << QByteArray() << 1 << 0;
    }
    void bytes_get_int32()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, position);
        QFETCH(int, expected);
        QCOMPARE(::bytes_get_int32(bytes, position), expected);
    }

    // The helpers run here, while the table is built, and only their results are stored. A helper
    // that crashes therefore does so before any row is compared.
    void cuts_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray five = "12345"_ba;
        // The start moves up to 1 and the count stays 3; the places before the text are not taken
        // off it.
        QTest::newRow("mid negative start") << bytes_mid(five, -5, 3) << "123"_ba;
        QTest::newRow("mid long count") << bytes_mid(five, 2, 100) << "2345"_ba;
        QTest::newRow("mid past the end") << bytes_mid(five, 6, 1) << QByteArray();
        QTest::newRow("mid count 0") << bytes_mid(five, 1, 0) << QByteArray();
        QTest::newRow("mid empty") << bytes_mid(QByteArray(), 1, 3) << QByteArray();
        QTest::newRow("left") << bytes_left(five, 2) << "12"_ba;
        QTest::newRow("left all") << bytes_left(five, 9) << five;
        QTest::newRow("left 0") << bytes_left(five, 0) << QByteArray();
        QTest::newRow("right") << bytes_right(five, 2) << "45"_ba;
        QTest::newRow("right all") << bytes_right(five, 9) << five;
        QTest::newRow("right negative") << bytes_right(five, -1) << QByteArray();
        // Text ends at the first zero byte, so what follows it is lost in this conversion.
        QTest::newRow("to text at zero") << bytes_to_text("ab\0cd"_ba) << "ab"_ba;
        QTest::newRow("to text without zero") << bytes_to_text("abcd"_ba) << "abcd"_ba;
        QTest::newRow("zero bytes") << zero_bytes(3) << "\0\0\0"_ba;
        QTest::newRow("zero bytes none") << zero_bytes(0) << QByteArray();
        // The reverse of bytes_get_int32: 513 is 2 * 256 + 1, written lowest byte first and filled
        // up to four bytes.
        QTest::newRow("int to bytes") << int_to_bytes(513) << "\x01\x02\x00\x00"_ba;
        QTest::newRow("int to bytes negative") << int_to_bytes(-2) << "\xFE\xFF\xFF\xFF"_ba;
        QTest::newRow("text mid") << text_mid("abcdef"_ba, 3, 2) << "cd"_ba;
        QTest::newRow("text left") << text_left("abc"_ba, 1) << "a"_ba;
        QTest::newRow("text right") << text_right("abc"_ba, 2) << "bc"_ba;
        // Cutting counts bytes, so a result may begin with the second half of a character.
        QTest::newRow("text mid splits a character") << text_mid("\xB0\xA1x"_ba, 2, 2) << "\xA1x"_ba;
        // 12 is the length of "Set-Cookie: " with its blank; an empty replacement deletes the
        // prefix.
        QTest::newRow("replace cookie prefix") << text_replace("Set-Cookie: a=1"_ba, 1, 12, {}) << "a=1"_ba;
        QTest::newRow("replace middle") << text_replace("abcdef"_ba, 2, 2, "XY"_ba) << "aXYdef"_ba;
        QTest::newRow("replace to the end") << text_replace("abc"_ba, 2, 100, "X"_ba) << "aX"_ba;
        QTest::newRow("replace start below 1") << text_replace("abc"_ba, -3, 1, "X"_ba) << "Xbc"_ba;
        // A count of 0 changes nothing; it does not insert the new text.
        QTest::newRow("replace count 0") << text_replace("abc"_ba, 1, 0, "X"_ba) << "abc"_ba;
        // Likewise a start just behind the last byte does not append.
        QTest::newRow("replace past the end") << text_replace("abc"_ba, 4, 1, "X"_ba) << "abc"_ba;
        QTest::newRow("replace empty text") << text_replace(QByteArray(), 1, 1, "X"_ba) << QByteArray();
        // Counts and starts near the largest integer: start + count would not fit.
        constexpr qsizetype huge = std::numeric_limits<qsizetype>::max();
        QTest::newRow("replace huge count") << text_replace("abc"_ba, 2, huge, "X"_ba) << "aX"_ba;
        QTest::newRow("replace huge count from 1") << text_replace("abc"_ba, 1, huge, "X"_ba) << "X"_ba;
        // One byte is left from position 3, so the count has to be limited to the rest before it
        // is added to anything.
        QTest::newRow("replace huge count at the last byte")
            << text_replace("abc"_ba, 3, huge, {}) << "ab"_ba;
        QTest::newRow("replace huge start") << text_replace("abc"_ba, huge, huge, "X"_ba) << "abc"_ba;
        // The start must be raised to 1 before any arithmetic: subtracting from the lowest integer
        // would overflow.
        QTest::newRow("replace lowest start, huge count")
            << text_replace("abc"_ba, std::numeric_limits<qsizetype>::min(), huge, "X"_ba) << "X"_ba;
        QTest::newRow("mid huge count") << text_mid("abc"_ba, 2, huge) << "bc"_ba;
        QTest::newRow("mid huge start") << text_mid("abc"_ba, huge, huge) << QByteArray();
        QTest::newRow("lower ASCII") << text_lower("SrvA:8080"_ba) << "srva:8080"_ba;
        // 41 is a second byte here and stays, while the X after the pair is a character of its own
        // and becomes x.
        QTest::newRow("lower keeps second bytes") << text_lower("\xB0\x41X"_ba) << "\xB0\x41x"_ba;
        // In GBK the full-width Latin letters have two cases as well, so this pair changes in its
        // second byte, C1 to E1.
        QTest::newRow("lower full-width") << text_lower("\xA3\xC1"_ba) << "\xA3\xE1"_ba;
        QTest::newRow("upper ASCII") << text_upper("post"_ba) << "POST"_ba;
        QTest::newRow("upper keeps second bytes") << text_upper("\xB0\x61y"_ba) << "\xB0\x61Y"_ba;
        QTest::newRow("upper Chinese unchanged")
            << text_upper("\xB2\xE2\xCA\xD4"_ba) << "\xB2\xE2\xCA\xD4"_ba;
        // Only the low byte of the number counts: 0x141 gives 0x41, which is A.
        QTest::newRow("char text low byte") << char_text(0x141) << "A"_ba;
        // Zero gives an empty text, not a text of one zero byte, in keeping with text that ends at
        // zero.
        QTest::newRow("char text zero") << char_text(0) << QByteArray();
        QTest::newRow("space text none") << space_text(0) << QByteArray();
        QTest::newRow("space text") << space_text(3) << "   "_ba;
        QTest::newRow("int text negative") << int_to_text(-42) << "-42"_ba;
        QTest::newRow("int text zero") << int_to_text(0) << "0"_ba;
        // The lowest value has no positive counterpart in 32 bits, so turning the sign round
        // before writing the digits would overflow.
        QTest::newRow("int text minimum") << int_to_text(INT32_MIN) << "-2147483648"_ba;
        QTest::newRow("text to bytes") << text_to_bytes("ab"_ba) << "ab"_ba;
    }
    void cuts()
    {
        QFETCH(QByteArray, result);
        QFETCH(QByteArray, expected);
        QCOMPARE(result, expected);
    }

    // Checks the whole 8-byte area after each write, so that a stray terminating zero or a write
    // at the wrong offset shows up.
    void write_memory_touches_only_its_bytes()
    {
        QByteArray area(8, '\0');
        ::write_memory(area.data(), 0, "\x01\x02\x03\x04"_ba);
        QCOMPARE(area, "\x01\x02\x03\x04\0\0\0\0"_ba);
        ::write_memory(area.data(), 5, "\x07"_ba);
        // The second write leaves the first one's bytes and the gap at offset 4 as they were.
        QCOMPARE(area, "\x01\x02\x03\x04\0\x07\0\0"_ba);
        // Offsets 3 to 5 hold 04 00 07; the zero in the middle does not end the read.
        QCOMPARE(read_memory(area.constData(), 3, 3), "\x04\0\x07"_ba);
    }

    void url_parts_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArray>("host_port");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("port");
        // The host is put in lower case, while the path keeps its case, its query and its
        // fragment.
        QTest::newRow("full") << "http://SrvA:8080/a/b?c=1#f"_ba
                              << "srva"_ba
                              << "srva:8080"_ba
                              << "/a/b?c=1#f"_ba << 8080;
        QTest::newRow("no path") << "http://srva"_ba
                                 << "srva"_ba
                                 << "srva"_ba
                                 << "/"_ba << 80;
        // Without a scheme, all before the first slash is the host.
        QTest::newRow("no scheme") << "srva/x.gif"_ba
                                   << "srva"_ba
                                   << "srva"_ba
                                   << "/x.gif"_ba << 80;
        // An empty port means 80, yet the host with port keeps its colon as written.
        QTest::newRow("empty port") << "http://srva:/x"_ba
                                    << "srva"_ba
                                    << "srva:"_ba
                                    << "/x"_ba << 80;
        QTest::newRow("scheme inside") << "see http://srvb/p"_ba
                                       << "srvb"_ba
                                       << "srvb"_ba
                                       << "/p"_ba << 80;
        // A port that is given but unusable is 0, distinct from the default 80; no leading digits
        // are salvaged from "8o".
        QTest::newRow("port not a number") << "http://srva:8o/x"_ba
                                           << "srva"_ba
                                           << "srva:8o"_ba
                                           << "/x"_ba << 0;
        // 70000 is above 65535, the highest port, and gives 0 instead of being cut to 16 bits.
        QTest::newRow("port out of range") << "http://srva:70000/"_ba
                                           << "srva"_ba
                                           << "srva:70000"_ba
                                           << "/"_ba << 0;
        // The path comes back byte for byte; percent-encoding is not done at this stage.
        QTest::newRow("GBK path") << "http://srva/\xB2\xE2.gif"_ba
                                  << "srva"_ba
                                  << "srva"_ba
                                  << "/\xB2\xE2.gif"_ba << 80;
    }
    void url_parts()
    {
        QFETCH(QByteArray, url);
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, host_port);
        QFETCH(QByteArray, path);
        QFETCH(int, port);
        QCOMPARE(url_host(url), host);
        // The second argument asks for the host together with its port text, also when that text
        // is no valid port.
        QCOMPARE(url_host(url, true), host_port);
        QCOMPARE(url_path(url), path);
        QCOMPARE(url_port(url), port);
    }
};

QTEST_GUILESS_MAIN(TstTextBytes)
#include "tst_text_bytes.moc"
