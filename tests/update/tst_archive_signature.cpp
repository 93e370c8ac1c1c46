// The archive's signature check against signatures made by the real minisign program: the hashed
// form only, the key id, the trusted comment and every byte of the file.
#include "archive_signature.h"
#include "update_test_util.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace updatetest;

// Runs verify_minisign() and trusted_comment_names() against a file that is signed when the test
// starts. initTestCase() writes and signs that file, and the later tests reuse its path and
// signature; it has to succeed first, because a data slot builds its rows from the signature. The
// check() helper turns a path into the open descriptor that verify_minisign() reads. The tables
// spoil one input at a time and expect an exact SignatureCheck value, which also fixes the check
// that has to speak first.
Q_DECLARE_METATYPE(SignatureCheck)

namespace {
const QByteArray comment = "file:update1.zip version:2.0";

// A file that cannot be opened is still handed on, as descriptor -1, so that the verifier's own
// answer comes back. The descriptor stays owned here and is closed here, so verify_minisign() must
// leave it open.
SignatureCheck check(const QString& file, const QByteArray& signature, const QByteArray& key,
                     QByteArray* trusted = nullptr)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    const SignatureCheck result = verify_minisign(fd, signature, key, trusted);
    if (fd >= 0)
        ::close(fd);
    return result;
}

QByteArray pattern(qsizetype n)
{
    QByteArray b(n, '\0');
    // 131 and 251 share no factor, so the values pass through 0 to 250 before they repeat (0, 131,
    // 11, ...). A period of 251 does not line up with buffers sized in powers of two, so two
    // swapped pieces would change the hash.
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * 131) % 251);
    return b;
}
} // namespace

class TestArchiveSignature : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    // signer_ makes the signatures under test; other_ supplies a well-formed public key that did
    // not sign them.
    Signer signer_;
    Signer other_;
    QString file_;
    QByteArray signature_;

    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(signer_.ok());
        QVERIFY(other_.ok());
        file_ = path("update1.zip");
        // More than one read buffer, so that the hash runs over several pieces.
        write_file(file_, pattern(700 * 1024 + 17));
        QVERIFY(signer_.sign(file_, comment));
        signature_ = read_file(file_ + QStringLiteral(".minisig"));
    }

    // The trusted comment comes back without its "trusted comment: " prefix. replace() edits in
    // place, so the CR LF case works on a copy and leaves signature_ as it is for later tests.
    void valid_signature()
    {
        QByteArray trusted;
        QCOMPARE(check(file_, signature_, signer_.public_key(), &trusted), SignatureCheck::valid);
        QCOMPARE(trusted, comment);
        // The key setting may carry blanks around it.
        QCOMPARE(check(file_, signature_, "  " + signer_.public_key() + " \r\n"), SignatureCheck::valid);
        // CR LF line ends in the signature file are read as well.
        QCOMPARE(check(file_, QByteArray(signature_).replace("\n", "\r\n"), signer_.public_key()),
                 SignatureCheck::valid);
    }

    void changed_file_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("one byte altered") << QStringLiteral("alter");
        QTest::newRow("truncated") << QStringLiteral("truncate");
        QTest::newRow("byte appended") << QStringLiteral("append");
        QTest::newRow("empty") << QStringLiteral("empty");
    }
    // The changed bytes go to a second file, because file_ must keep matching signature_.
    // Signature file and key are intact here, so the refusal has to come from the file's hash:
    // bad_signature, not bad_trusted_comment.
    void changed_file()
    {
        QFETCH(QString, change);
        QByteArray bytes = read_file(file_);
        if (change == u"alter")
            bytes[400000] = char(bytes[400000] ^ 1);
        else if (change == u"truncate")
            bytes.chop(1000);
        else if (change == u"append")
            bytes += 'x';
        else
            bytes.clear();
        const QString changed = path("changed.zip");
        write_file(changed, bytes);
        QCOMPARE(check(changed, signature_, signer_.public_key()), SignatureCheck::bad_signature);
    }

    void wrong_keys_and_forms_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<SignatureCheck>("result");
        const QByteArray key = signer_.public_key();
        // Index 0 is the untrusted comment, 1 the signature, 2 the trusted comment and 3 the
        // signature over that comment. The rows below change copies, which detach on write, so
        // lines itself stays intact.
        QList<QByteArray> lines = signature_.split('\n');

        QTest::newRow("another supplier's key")
            << signature_ << other_.public_key() << SignatureCheck::other_key;
        QTest::newRow("no key set") << signature_ << QByteArray() << SignatureCheck::bad_public_key;
        QTest::newRow("key not base64")
            << signature_ << QByteArray("not a key!") << SignatureCheck::bad_public_key;
        // Four base64 characters stand for three bytes, so the rest still decodes and has to be
        // refused for its length.
        QTest::newRow("key cut short")
            << signature_ << key.left(key.size() - 4) << SignatureCheck::bad_public_key;
        QTest::newRow("no signature file") << QByteArray() << key << SignatureCheck::bad_signature_file;
        QTest::newRow("three lines") << lines.mid(0, 3).join('\n') << key
                                     << SignatureCheck::bad_signature_file;

        QList<QByteArray> no_untrusted = lines;
        no_untrusted[0] = "comment: x";
        QTest::newRow("first line not a comment")
            << no_untrusted.join('\n') << key << SignatureCheck::bad_signature_file;

        QList<QByteArray> bad64 = lines;
        bad64[1][5] = '*';
        QTest::newRow("signature not base64")
            << bad64.join('\n') << key << SignatureCheck::bad_signature_file;

        // The trusted comment is signed: any change to it is found.
        QList<QByteArray> replayed = lines;
        replayed[2] = "trusted comment: file:update1.zip version:3.0";
        QTest::newRow("trusted comment changed")
            << replayed.join('\n') << key << SignatureCheck::bad_trusted_comment;

        // A signature line with the key id of the right key but the bytes of another signature.
        QByteArray raw = QByteArray::fromBase64(lines[1]);
        // Bytes 0 and 1 name the algorithm and 2 to 9 hold the key id, so byte 20 lies in the
        // signature proper. The signature on the fourth line covers these bytes as well and is
        // checked before the file's, hence bad_trusted_comment and not bad_signature.
        raw[20] = char(raw[20] ^ 0x40);
        QList<QByteArray> forged = lines;
        forged[1] = raw.toBase64();
        QTest::newRow("signature bytes changed")
            << forged.join('\n') << key << SignatureCheck::bad_trusted_comment;

        QByteArray other_id = QByteArray::fromBase64(lines[1]);
        // Byte 2 is the first of the key id. The signature bytes are untouched, so it is the
        // comparison of ids that has to refuse this one.
        other_id[2] = char(other_id[2] ^ 1);
        QList<QByteArray> wrong_id = lines;
        wrong_id[1] = other_id.toBase64();
        QTest::newRow("key id changed") << wrong_id.join('\n') << key << SignatureCheck::other_key;
    }
    void wrong_keys_and_forms()
    {
        QFETCH(QByteArray, signature);
        QFETCH(QByteArray, key);
        QFETCH(SignatureCheck, result);
        QCOMPARE(check(file_, signature, key), result);
    }

    // The last argument asks for the form that is not hashed first. The right key signs the right
    // file here, so the algorithm is the one reason to refuse it.
    void legacy_signature_is_refused()
    {
        const QString legacy = path("legacy.minisig");
        QVERIFY(signer_.sign(file_, comment, legacy, true));
        QCOMPARE(check(file_, read_file(legacy), signer_.public_key()), SignatureCheck::legacy_algorithm);
    }

    // Signature and key are good, so the descriptor alone decides the result.
    void unreadable_file()
    {
        QCOMPARE(verify_minisign(-1, signature_, signer_.public_key()), SignatureCheck::unreadable_file);
    }

    void trusted_comment_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("names");
        QTest::newRow("as the supplier signs") << comment << QByteArray("2.0") << true;
        // Order does not matter, blanks and tabs both separate words, and unknown words are passed
        // over.
        QTest::newRow("other words beside")
            << QByteArray("timestamp:1700000000 file:update1.zip\tversion:2.0 x") << QByteArray("2.0")
            << true;
        QTest::newRow("older version: replay") << comment << QByteArray("3.0") << false;
        // Words are compared whole: 2.0.1 begins with 2.0 but is another version.
        QTest::newRow("version only as a prefix")
            << QByteArray("file:update1.zip version:2.0.1") << QByteArray("2.0") << false;
        QTest::newRow("version with trailing blank") << comment << QByteArray("2.0 ") << true;
        QTest::newRow("other file") << QByteArray("file:update2.zip version:2.0") << QByteArray("2.0")
                                    << false;
        QTest::newRow("no file word") << QByteArray("version:2.0") << QByteArray("2.0") << false;
        QTest::newRow("minisign's default comment")
            << QByteArray("timestamp:1700000000\tfile:update1.zip\thashed") << QByteArray("2.0") << false;
        // Both sides are empty and would compare equal. An empty version must still match nothing,
        // or an unset one would accept this comment.
        QTest::newRow("empty version") << QByteArray("file:update1.zip version:") << QByteArray() << false;
    }
    void trusted_comment()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, version);
        QFETCH(bool, names);
        QCOMPARE(trusted_comment_names(text, "update1.zip", version), names);
    }
};

// Starts the tests without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestArchiveSignature)
#include "tst_archive_signature.moc"
