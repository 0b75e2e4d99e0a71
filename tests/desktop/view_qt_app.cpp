// The one QApplication of the desktop test program, shared by every test file here.
#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // An application made elsewhere stays with its owner: app_ remains null and TearDown
        // deletes nothing.
        if (QCoreApplication::instance())
            return;
        // Must come before the constructor, which picks the platform.
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        app_ = new QApplication(argc_, argv_);
    }

    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    // QApplication keeps referring to argc and argv, so they have to live as long as it does.
    int argc_ = 1;
    char name_[16] = "tests_desktop";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
