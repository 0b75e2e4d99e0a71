#pragma once

#include <QApplication>
#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tavrin::test {

// The application object that tests/support/qt_app.cpp made before the tests.
inline QApplication& qt_app() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) std::abort();
    return *app;
}

// Sets or clears environment variables for one test and puts the old values back.
class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    ~EnvGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                qputenv(it->first.c_str(), *it->second);
            } else {
                qunsetenv(it->first.c_str());
            }
        }
    }
    void set(const char* name, const QByteArray& value) {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
    }

private:
    void remember(const char* name) {
        std::optional<QByteArray> old;
        if (qEnvironmentVariableIsSet(name)) old = qgetenv(name);
        saved_.emplace_back(name, std::move(old));
    }
    std::vector<std::pair<std::string, std::optional<QByteArray>>> saved_;
};

// Points the toolkit's user settings at a directory of the test program, so the
// user's real settings are never read or written.
// Set again for every test: other suites of the program point it elsewhere.
inline void use_scratch_settings() {
    static QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

// Each test gets settings of its own: a fresh application name under scratch settings.
class ScratchSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qt_app();
        use_scratch_settings();
        ASSERT_TRUE(dir_.isValid());
        old_org_ = QCoreApplication::organizationName();
        old_name_ = QCoreApplication::applicationName();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        QCoreApplication::setOrganizationName("tavrin-tests");
        QCoreApplication::setApplicationName(QString::fromStdString(std::string(info->test_suite_name()) + "." +
                                                                    info->name()).replace('/', '_'));
    }
    void TearDown() override {
        QCoreApplication::setOrganizationName(old_org_);
        QCoreApplication::setApplicationName(old_name_);
    }
    QString scratch_path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    EnvGuard env_;

private:
    QString old_org_;
    QString old_name_;
};

}  // namespace Tavrin::test
