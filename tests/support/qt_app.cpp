// The one application object of a Qt test program, made before the first test
// and deleted after the last one, while the toolkit's own globals still exist.
#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Settings and standard paths stay away from the user's own.
        QStandardPaths::setTestModeEnabled(true);
        if (QCoreApplication::instance()) return;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = new QApplication(argc_, argv_);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    int argc_ = 1;
    // The program's name names its settings file.
    char name_[32] = TAVRIN_TEST_PROGRAM;
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
};

[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
