// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include <thread>
#include <vector>

#include "platform/MVFiles.h"
#include "platform/MVFolders.h"
#include "platform/MVSecrets.h"
#include "tests/fixtures/TestHome.h"

#include <sys/stat.h>

namespace
{

std::string keyFile()
{
    return mv::configFolder() + "secret.key";
}

// The mask drops the file type bits and keeps only the permissions. A missing key file gives 0, so
// comparing the result with 0600 also checks that the file exists.
unsigned keyMode()
{
    struct stat st {
    };
    return ::stat(keyFile().c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
}

} // namespace

// Passwords kept in task files and settings only in sealed form, under a per-user key file.
class TestSecrets : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every test function and every data row. keyFileIsPrivate depends on
    // it, since it starts by requiring that there is no key file yet.
    void init() { mv::test::home().renew(); }

    void sealedAndOpened_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("word") << QByteArray("secret");
        QTest::newRow("user and password") << QByteArray("proxyuser:p\xc3\xa4ss word");
        // The length is given because a QByteArray built from the bare literal would end at the
        // zero byte and hold only "a".
        QTest::newRow("with zero byte") << QByteArray("a\0b", 3);
        QTest::newRow("long") << QByteArray(3000, 'z');
    }

    void sealedAndOpened()
    {
        QFETCH(QByteArray, plain);
        std::string text = plain.toStdString();
        std::string stored = mv::protectSecret(text);
        QVERIFY(stored.starts_with("mvsecret1:"));
        QVERIFY(mv::isProtectedSecret(stored));
        // The search starts behind the ten characters of "mvsecret1:". From 0, the row "word"
        // would fail on the tag itself, which contains "secret".
        QVERIFY(stored.find(text, 10) == std::string::npos);
        for (char c : stored) // one line of printable text, fit for an INI value
            QVERIFY(c > ' ' && c < 0x7f);
        QVERIFY(mv::protectSecret(text) != stored); // a fresh nonce every time
        auto opened = mv::unprotectSecret(stored);
        QVERIFY2(opened.ok(), opened.error().c_str());
        QCOMPARE(opened.value(), text);
    }

    void keyFileIsPrivate()
    {
        QVERIFY(!mv::fileExists(keyFile()));
        std::string stored = mv::protectSecret("pw");
        QCOMPARE(keyMode(), 0600u);
        QCOMPARE(mv::fileSize(keyFile()), 32LL);
        // A key file that others may read is closed to them on the next use.
        QCOMPARE(::chmod(keyFile().c_str(), 0644), 0);
        // This call is the only one between the chmod and the next check of the mode, so opening a
        // secret must itself tighten the key file, not just sealing one.
        QCOMPARE(mv::unprotectSecret(stored).valueOr(""), std::string("pw"));
        QCOMPARE(keyMode(), 0600u);
    }

    void anotherKeyCannotOpen()
    {
        std::string stored = mv::protectSecret("site password");
        std::string original = mv::readWholeFile(keyFile()).value();
        std::string other = original;
        // An XOR with a nonzero value is sure to change the byte, and the length stays at 32. The
        // failure below thus comes from a wrong key, not from a malformed one.
        other[0] = static_cast<char>(other[0] ^ 0x5a);
        QVERIFY(mv::writeFileAtomic(keyFile(), other).ok());
        QCOMPARE(::chmod(keyFile().c_str(), 0600), 0);
        auto opened = mv::unprotectSecret(stored);
        QVERIFY(!opened.ok());
        QVERIFY(!opened.error().empty());
        // Another user's settings folder has a key of its own.
        mv::test::home().renew();
        (void)mv::protectSecret("x");
        // renew() left a home without the old key, so the protectSecret call above had to make
        // one. Equal contents here would mean that keys are not made per home.
        QVERIFY(mv::readWholeFile(keyFile()).value() != original);
        QVERIFY(!mv::unprotectSecret(stored).ok());
    }

    void plainAndDamagedValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("plain");
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("legacy plain value") << "hunter2" << true << "hunter2";
        // The tag counts only at the very start of a value; anywhere else the text is plain and
        // comes back unchanged.
        QTest::newRow("tag further in is plain") << "x mvsecret1:abc" << true << "x mvsecret1:abc";
        QTest::newRow("not base64") << "mvsecret1:***" << false << "";
        // "AAAA" is proper Base64 but decodes to just three bytes, so this row gets past the
        // decoding that stops the row before it.
        QTest::newRow("too short") << "mvsecret1:AAAA" << false << "";
        QTest::newRow("tag only") << "mvsecret1:" << false << "";
    }

    void plainAndDamagedValues()
    {
        QFETCH(QString, stored);
        (void)mv::protectSecret("make the key");
        // A key is already in place, so a row that fails does so because of its value and not
        // because the key is missing.
        auto opened = mv::unprotectSecret(stored.toStdString());
        QTEST(opened.ok(), "opens");
        if (opened.ok())
            QTEST(QString::fromStdString(opened.value()), "plain");
    }

    void alteredCiphertextFails()
    {
        std::string stored = mv::protectSecret("password");
        std::string altered = stored;
        // With n characters behind the ten of the tag, the index is (10 + n) / 2 + 5 = 10 + n / 2,
        // the middle of the Base64 part. The tag stays intact, and the new letter always differs
        // from the old one yet is still valid Base64.
        char &c = altered[altered.size() / 2 + 5];
        c = c == 'A' ? 'B' : 'A';
        QVERIFY(!mv::unprotectSecret(altered).ok());
        QVERIFY(mv::unprotectSecret(stored).ok());
    }

    void missingOrDamagedKey()
    {
        std::string stored = mv::protectSecret("pw");
        QVERIFY(mv::deleteFile(keyFile()));
        QVERIFY(!mv::unprotectSecret(stored).ok());
        QVERIFY(!mv::fileExists(keyFile())); // reading never makes a key
        QVERIFY(mv::writeFileAtomic(keyFile(), "short").ok());
        QVERIFY(!mv::unprotectSecret(stored).ok());
        // Sealing has no result to carry an error, so it throws, while opening reports the same
        // damaged key through its result.
        QVERIFY_THROWS_EXCEPTION(mv::ESecretError, mv::protectSecret("pw"));
        QCOMPARE(mv::readWholeFile(keyFile()).value(), std::string("short")); // a damaged key is not replaced
    }

    void keyMadeOnceWhenManyStartTogether()
    {
        constexpr int Threads = 8;
        // The vector has its full size before the threads start. Each thread writes only its own
        // element and nothing reallocates, so no lock is needed.
        std::vector<std::string> stored(Threads);
        std::vector<std::thread> threads;
        for (int i = 0; i < Threads; ++i)
            threads.emplace_back([&stored, i] { stored[i] = mv::protectSecret("pw" + std::to_string(i)); });
        for (std::thread &t : threads)
            t.join();
        // All the values are opened with the one key file that is left. Had two threads each made
        // a key, the values sealed under the lost one would come back as "<failed>".
        for (int i = 0; i < Threads; ++i)
            QCOMPARE(mv::unprotectSecret(stored[i]).valueOr("<failed>"), "pw" + std::to_string(i));
        QCOMPARE(keyMode(), 0600u);
    }
};

MOVREL_TEST_MAIN(TestSecrets)
#include "tst_secrets.moc"
