// The settings file: defaults, a round trip, damage and the command line's address.
#include "service/SettingsFile.h"
#include "text/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

ServiceSettings customSettings() {
    ServiceSettings settings;
    settings.BaseUrl = u"https://gateway.example.org/gemini"_s;
    settings.Proxy = {ProxyMode::Manual, u"socks5h://10.0.0.1:1080"_s, u"иван"_s, u"p=a;s s#\"w"_s};
    settings.TimeoutSeconds = 90;
    settings.ShowThoughts = true;
    return settings;
}

class SettingsFileTest : public ::testing::Test {
protected:
    QString path() const { return folder.filePath(u"settings.ini"_s); }

    QTemporaryDir folder;
};

TEST_F(SettingsFileTest, MissingFileGivesTheDefaultsQuietly) {
    SettingsFile file(path());
    EXPECT_TRUE(file.Load());
    EXPECT_EQ(file.Saved(), ServiceSettings());
    EXPECT_EQ(file.Saved().BaseUrl, u"https://generativelanguage.googleapis.com"_s);
    EXPECT_EQ(file.Saved().Proxy.Mode, ProxyMode::Environment);
    EXPECT_EQ(file.Saved().TimeoutSeconds, 480);
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(SettingsFileTest, SavedSettingsComeBackInAFileAPersonCanRead) {
    SettingsFile file(path());
    ASSERT_TRUE(file.Save(customSettings()));
    EXPECT_EQ(file.Saved(), customSettings());

    SettingsFile again(path());
    EXPECT_TRUE(again.Load());
    EXPECT_EQ(again.Saved(), customSettings());
    const QByteArray text = contents(path());
    EXPECT_TRUE(text.contains("Address=https://gateway.example.org/gemini")) << text.data();
    EXPECT_TRUE(text.contains("TimeoutSeconds=90")) << text.data();
    EXPECT_TRUE(text.contains("Mode=manual")) << text.data();
    EXPECT_TRUE(text.contains("[Answers]\nShowThoughts=true")) << text.data();
    // It may hold a proxy password.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_FALSE(QFile::permissions(path()) & others);
}

TEST_F(SettingsFileTest, AFileMissingSomeValuesKeepsTheirDefaults) {
    write(path(), "[Service]\nTimeoutSeconds=30\n");
    SettingsFile file(path());
    EXPECT_TRUE(file.Load());
    ServiceSettings expected;
    expected.TimeoutSeconds = 30;
    EXPECT_EQ(file.Saved(), expected);
}

TEST_F(SettingsFileTest, DamagedFileGivesTheDefaultsAndSaysSoAndIsLeftAlone) {
    const QByteArray damaged[] = {
        QByteArray("\x01\x02\xff\xfe[[[garbage", 15),
        "[Service]\nthis line says nothing\n",
        "Address=https://outside.example.org\n",
        "[Service]\nTimeoutSeconds=soon\n",
        "[Service]\nTimeoutSeconds=0\n",
        "[Service]\nAddress=ftp://files.example.org\n",
        "[Service]\nAddress=generativelanguage.googleapis.com\n",
        "[Proxy]\nMode=sometimes\n",
        "[Answers]\nShowThoughts=maybe\n",
        "[Proxy]\nMode=manual\nAddress=\n",
        "[Proxy]\nMode=manual\nAddress=gopher://proxy:70\n",
    };
    for (const QByteArray& bytes : damaged) {
        write(path(), bytes);
        SettingsFile file(path());
        const Expected<void> loaded = file.Load();
        EXPECT_FALSE(loaded) << bytes.data();
        EXPECT_TRUE(loaded.error().contains(path())) << loaded.error().toStdString();
        EXPECT_TRUE(loaded.error().contains(u"по умолчанию"_s));
        EXPECT_EQ(file.Saved(), ServiceSettings()) << bytes.data();
        EXPECT_EQ(contents(path()), bytes);
    }
}

TEST_F(SettingsFileTest, UnreadableFileGivesTheDefaultsAndSaysSo) {
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"settings.ini"_s));
    SettingsFile file(path());
    const Expected<void> loaded = file.Load();
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().contains(u"не читается"_s));
    EXPECT_EQ(file.Saved(), ServiceSettings());
}

// A file above the limit is not read, even when it holds good settings, and what it holds
// is not known: it is never written over.
TEST_F(SettingsFileTest, AFileAboveTheLimitIsNeitherReadNorWrittenOver) {
    const QByteArray large =
        "[Service]\nTimeoutSeconds=30\n; " + QByteArray(kMaxSmallFileSize, 'x') + '\n';
    write(path(), large);
    SettingsFile file(path());
    const Expected<void> loaded = file.Load();
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().contains(path() + u" не прочитан: файл больше 1 МБ"_s))
        << loaded.error().toStdString();
    EXPECT_EQ(file.Saved(), ServiceSettings());

    const Expected<void> saved = file.Save(customSettings());
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().contains(u"не перезаписан: файл больше 1 МБ"_s))
        << saved.error().toStdString();
    EXPECT_EQ(file.Saved(), ServiceSettings());
    EXPECT_EQ(contents(path()), large);
}

TEST_F(SettingsFileTest, SavingReplacesADamagedFileWhole) {
    write(path(), "\x01garbage[[[\n[Proxy]\nMode=sometimes\nStray=1\n");
    SettingsFile file(path());
    EXPECT_FALSE(file.Load());
    ASSERT_TRUE(file.Save(customSettings()));
    SettingsFile again(path());
    EXPECT_TRUE(again.Load());
    EXPECT_EQ(again.Saved(), customSettings());
    EXPECT_FALSE(contents(path()).contains("Stray"));
}

TEST_F(SettingsFileTest, WrongSettingsAreNotSaved) {
    SettingsFile file(path());
    ASSERT_TRUE(file.Save(customSettings()));
    const QByteArray before = contents(path());

    ServiceSettings noHost = customSettings();
    noHost.BaseUrl = u"https://"_s;
    ServiceSettings badProxy = customSettings();
    badProxy.Proxy.Address = u"10.0.0.1:1080"_s;
    ServiceSettings credentialsInAddress = customSettings();
    credentialsInAddress.Proxy.Address = u"http://user:secret@10.0.0.1:3128"_s;
    ServiceSettings lineBreakInUser = customSettings();
    lineBreakInUser.Proxy.User = u"user\r\nX-Evil: 1"_s;
    ServiceSettings noTimeout = customSettings();
    noTimeout.TimeoutSeconds = 0;
    for (const ServiceSettings& wrong :
         {noHost, badProxy, credentialsInAddress, lineBreakInUser, noTimeout}) {
        const Expected<void> saved = file.Save(wrong);
        EXPECT_FALSE(saved);
        EXPECT_FALSE(saved.error().isEmpty());
        EXPECT_EQ(contents(path()), before);
        EXPECT_EQ(file.Saved(), customSettings());
    }
}

TEST_F(SettingsFileTest, AFailedWriteKeepsWhatWasSaved) {
    SettingsFile file(folder.filePath(u"missing-folder/settings.ini"_s));
    const Expected<void> saved = file.Save(customSettings());
    EXPECT_FALSE(saved);
    EXPECT_TRUE(saved.error().contains(u"missing-folder"_s));
    EXPECT_EQ(file.Saved(), ServiceSettings());
}

TEST_F(SettingsFileTest, CommandLineAddressWinsForTheRunAndIsNeverWritten) {
    SettingsFile file(path());
    ASSERT_TRUE(file.Save(customSettings()));
    file.SetBaseUrlOverride(u"http://127.0.0.1:8080"_s);
    EXPECT_EQ(file.Effective().BaseUrl, u"http://127.0.0.1:8080"_s);
    EXPECT_EQ(file.Effective().Proxy, customSettings().Proxy);

    ServiceSettings changed = file.Saved();
    changed.TimeoutSeconds = 60;
    ASSERT_TRUE(file.Save(changed));
    EXPECT_FALSE(contents(path()).contains("127.0.0.1:8080"));
    EXPECT_EQ(file.Effective().BaseUrl, u"http://127.0.0.1:8080"_s);
    EXPECT_EQ(file.Effective().TimeoutSeconds, 60);
    SettingsFile again(path());
    EXPECT_TRUE(again.Load());
    EXPECT_EQ(again.Saved().BaseUrl, customSettings().BaseUrl);
}

TEST(ServiceAddressTest, AddressesAreCheckedLikeTheCommandLineOption) {
    struct Case {
        QString address;
        bool service;
        bool proxy;
    };
    const Case cases[] = {
        {u"https://generativelanguage.googleapis.com"_s, true, true},
        {u"http://127.0.0.1:8080/"_s, true, true},
        {u"socks5h://127.0.0.1:1080"_s, false, true},
        {u"socks5://127.0.0.1:1080"_s, false, false},
        {u"ftp://example.org"_s, false, false},
        {u"https://"_s, false, false},
        {u"example.org"_s, false, false},
        {u""_s, false, false},
        {u"http://exa mple.org"_s, false, false},
        {u"http://example.org\n"_s, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bool(CheckServiceAddress(c.address)), c.service) << c.address.toStdString();
        EXPECT_EQ(bool(CheckProxyAddress(c.address)), c.proxy) << c.address.toStdString();
    }
}

} // namespace
