#include "app/StartUp.h"
#include "app/defaults/PropertyList.h"
#include "app/defaults/UserDefaults.h"
#include "app/platform/BundleResources.h"
#include "app/state/AppStateData.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QFile>
#include <QStyle>

#include <gtest/gtest.h>

#include <thread>

using namespace brindlemark::app;
using brindlemark::testsupport::TempDir;

TEST(AppStateDataTest, ValuesWrittenByTwoThreadsAtOnceAreAllKeptAndReadWhole) {
    AppStateData state;
    constexpr int kRounds = 20000;
    // The worker writes its keys while the GUI side writes and reads others;
    // every read sees a whole value of the right type.
    std::thread worker([&] {
        for (int i = 0; i < kRounds; ++i) {
            state.setInteger(AppStateKeys::ExportResult, i % 4);
            state.setString(AppStateKeys::BriefReportPath, QStringLiteral("report %1").arg(i));
        }
    });
    int badReads = 0;
    for (int i = 0; i < kRounds; ++i) {
        state.setString(AppStateKeys::MailFolderPath, QStringLiteral("/mail/%1").arg(i));
        state.setBoolean(AppStateKeys::MergeContacts, i % 2 == 0);
        const QString report = state.string(AppStateKeys::BriefReportPath);
        if (!report.isEmpty() && !report.startsWith(QStringLiteral("report "))) ++badReads;
    }
    worker.join();

    EXPECT_EQ(badReads, 0);
    EXPECT_EQ(state.integer(AppStateKeys::ExportResult), (kRounds - 1) % 4);
    EXPECT_EQ(state.string(AppStateKeys::BriefReportPath), QStringLiteral("report %1").arg(kRounds - 1));
    EXPECT_EQ(state.string(AppStateKeys::MailFolderPath), QStringLiteral("/mail/%1").arg(kRounds - 1));
    EXPECT_FALSE(state.boolean(AppStateKeys::MergeContacts));
}

TEST(AppStateDataTest, MissingKeysReadAsEmptyZeroAndFalseAndResetDataEmptiesEverything) {
    AppStateData state;
    for (const char* key : AppStateKeys::All) {
        EXPECT_FALSE(state.contains(key)) << key;
        EXPECT_EQ(state.string(key), QString()) << key;
        EXPECT_EQ(state.integer(key), 0) << key;
        EXPECT_FALSE(state.boolean(key)) << key;
    }
    for (const char* key : AppStateKeys::All)
        state.setString(key, QString::fromLatin1(key));
    EXPECT_EQ(state.stateData().size(), 10);
    state.resetData();
    EXPECT_TRUE(state.stateData().isEmpty());
}

TEST(AppStateDataTest, TheSingletonIsTheLiveInstanceAndNullWithoutOne) {
    EXPECT_EQ(AppStateData::getSingleton(), nullptr);
    {
        AppStateData state;
        EXPECT_EQ(AppStateData::getSingleton(), &state);
    }
    EXPECT_EQ(AppStateData::getSingleton(), nullptr);
}

TEST(UserDefaultsTest, RegisteredValuesApplyUntilTheUserHasOneAndAMissingBoolReadsFalse) {
    TempDir tmp;
    const QString file = QString::fromStdString(tmp / "defaults.ini");
    {
        UserDefaults defaults(file);
        defaults.registerDefaults({{QStringLiteral("licenseAgreed"), false}, {QStringLiteral("Delay"), 700}});
        EXPECT_FALSE(defaults.boolForKey(QStringLiteral("licenseAgreed")));
        EXPECT_FALSE(defaults.boolForKey(QStringLiteral("NeverWritten")));
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("NeverWritten")), 0);
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("Delay")), 700);

        defaults.setBool(QStringLiteral("licenseAgreed"), true);
        defaults.setInteger(QStringLiteral("Delay"), 250);
        EXPECT_TRUE(defaults.synchronize());
    }
    // A later run reads the user's values from the file, typed as registered.
    UserDefaults later(file);
    later.registerDefaults({{QStringLiteral("licenseAgreed"), false}, {QStringLiteral("Delay"), 700}});
    EXPECT_TRUE(later.boolForKey(QStringLiteral("licenseAgreed")));
    EXPECT_EQ(later.integerForKey(QStringLiteral("Delay")), 250);
    later.removeObjectForKey(QStringLiteral("Delay"));
    EXPECT_EQ(later.integerForKey(QStringLiteral("Delay")), 700);
}

TEST(UserDefaultsTest, StartUpRegistersTheShippedPropertyListAndSetsTheToolTipDelayStyleHint) {
    TempDir tmp;
    UserDefaults defaults(QString::fromStdString(tmp / "defaults.ini"));
    EXPECT_EQ(startUp(*qApp, defaults), QString());

    EXPECT_TRUE(defaults.registrationDomain().contains(QStringLiteral("licenseAgreed")));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("licenseAgreed")));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("NSInitialToolTipDelay")), 250);
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 250);
    // The value is the user's own, in the settings file the root was given.
    EXPECT_TRUE(QFile::exists(defaults.settingsFilePath()));
}

TEST(PropertyListTest, TheShippedUserDefaultsAreADictionaryOfTypedValues) {
    const QString path = bundleResourcePath(QStringLiteral("UserDefaults.plist"));
    ASSERT_FALSE(path.isEmpty());
    QString error;
    const QVariant list = readPropertyList(path, &error);
    ASSERT_EQ(list.typeId(), QMetaType::QVariantMap) << error.toStdString();
    const QVariantMap map = list.toMap();
    EXPECT_EQ(map.value(QStringLiteral("licenseAgreed")).typeId(), QMetaType::Bool);
    EXPECT_EQ(map.value(QStringLiteral("NSInitialToolTipDelay")), QVariant(qlonglong(250)));
}

TEST(PropertyListTest, EveryValueKindIsReadAndEveryFaultNamesTheFile) {
    TempDir tmp;
    auto write = [&](const std::string& name, const QByteArray& body) {
        const QString path = QString::fromStdString(tmp / name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
        return path;
    };
    const QString good = write("good.plist",
                               "<plist><dict><key>s</key><string>a &lt;b&gt;</string><key>i</key><integer>-7</integer>"
                               "<key>r</key><real>2.5</real><key>t</key><true/><key>a</key><array><integer>1</integer>"
                               "<string>x</string></array><key>d</key><data>QUJD</data>"
                               "<key>n</key><dict><key>k</key><false/></dict></dict></plist>");
    const QVariantMap map = readPropertyList(good).toMap();
    EXPECT_EQ(map.value("s"), QVariant(QStringLiteral("a <b>")));
    EXPECT_EQ(map.value("i"), QVariant(qlonglong(-7)));
    EXPECT_EQ(map.value("r"), QVariant(2.5));
    EXPECT_EQ(map.value("t"), QVariant(true));
    EXPECT_EQ(map.value("a"), QVariant(QVariantList{qlonglong(1), QStringLiteral("x")}));
    EXPECT_EQ(map.value("d"), QVariant(QByteArray("ABC")));
    EXPECT_EQ(map.value("n").toMap().value("k"), QVariant(false));

    const struct {
        const char* name;
        QByteArray body;
    } faults[] = {
        {"not-xml.plist", "<plist><dict>"},
        {"no-root.plist", "<dict><key>a</key><true/></dict>"},
        {"empty-root.plist", "<plist></plist>"},
        {"key-without-value.plist", "<plist><dict><key>a</key></dict></plist>"},
        {"bad-integer.plist", "<plist><dict><key>a</key><integer>12x</integer></dict></plist>"},
        {"unknown-element.plist", "<plist><dict><key>a</key><color/></dict></plist>"},
    };
    for (const auto& fault : faults) {
        const QString path = write(fault.name, fault.body);
        QString error;
        EXPECT_FALSE(readPropertyList(path, &error).isValid()) << fault.name;
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
    }
    QString error;
    EXPECT_FALSE(readPropertyList(QString::fromStdString(tmp / "missing.plist"), &error).isValid());
    EXPECT_TRUE(error.contains(QStringLiteral("missing.plist")));
}
