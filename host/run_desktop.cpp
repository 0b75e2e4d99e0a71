#include "host/run_desktop.h"

#include <QApplication>
#include <QBackingStore>
#include <QByteArray>
#include <QClipboard>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPointingDevice>
#include <QSaveFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "desktop/reconciler.h"
#include "host/file_pick_qt.h"
#include "host/file_upload_qt.h"
#include "host/http_qt.h"
#include "host/open_url.h"
#include "host/limits.h"
#include "host/process_qt.h"
#include "host/theme_sources.h"
#include "model/tapp.h"

namespace Tavrin {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Reads like strtol (leading blanks and a sign, digits up to the first other
// character, none give 0), saturated to 32 bits so huge values stay huge.
std::int32_t parse_int(const QByteArray& text) {
    // Where long has 64 bits, "5000000000" is read whole and then clamped to 2147483647 instead of
    // wrapping to some smaller number.
    const long value = std::strtol(text.constData(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

std::int32_t env_int(const char* name, std::int32_t fallback) {
    // The fallback covers only an unset variable. One that is set to "abc" gives 0, so callers
    // that need a positive value have to bound the result themselves.
    if (!qEnvironmentVariableIsSet(name)) return fallback;
    return parse_int(qgetenv(name));
}

// A delay below the smallest allowed value falls back to its default.
std::int32_t at_least(std::int32_t value, std::int32_t smallest, std::int32_t fallback) {
    // The result is the default, not the nearest allowed value: at_least(0, 1, 200) gives 200.
    return value < smallest ? fallback : value;
}

std::vector<std::string> with_framework_icons(std::vector<std::string> dirs, const QString& root) {
    // Appended last, so the application's directories stay ahead of the framework's in the list.
    dirs.push_back((root + "/icons").toStdString());
    return dirs;
}

void render_if_wanted(TApp& app) {
    if (app.render_handler) app.render_handler();
}

// Written beside the target and renamed over it only when complete, so a failed
// save leaves the old file as it was.
bool write_whole_file(const QString& path, const std::string& content) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const qint64 written = file.write(content.data(), static_cast<qint64>(content.size()));
    if (written != static_cast<qint64>(content.size())) {
        file.cancelWriting();
        return false;
    }
    // Data may still fail to reach the disk at this point, so success is known only from the
    // result of the commit.
    return file.commit();
}

// A cancelled dialog gives an empty path and is reported as false, just like a failed write. The
// callback, if there is one, runs once in either case, after the dialog has closed.
void save_file(const std::string& name, const std::string& content, const std::function<void(bool)>& done) {
    const QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/" + qs(name);
    const QString path = QFileDialog::getSaveFileName(nullptr, "Save", start);
    const bool ok = !path.isEmpty() && write_whole_file(path, content);
    if (done) done(ok);
}

// Gives a null icon when the image cannot be read, which the caller takes as "keep the present
// icon". The proportions are kept, so a 512 by 256 image becomes 16 by 8 at size 16.
QIcon raster_icon(const QString& path) {
    QIcon icon;
    const QImage image(path);
    if (image.isNull()) return icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage scaled = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        icon.addPixmap(QPixmap::fromImage(scaled), QIcon::Normal, QIcon::Off);
    }
    return icon;
}

QIcon svg_icon(const std::string& svg) {
    QIcon icon;
    QSvgRenderer renderer(QByteArray::fromStdString(svg));
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new image holds undefined pixels; without this fill they would show through wherever
        // the drawing leaves gaps.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        // The painter has to let go of the image before it is converted, and before the image ends
        // with this pass of the loop.
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, QIcon::Off);
    }
    return icon;
}

// The ending alone picks the route: "logo.png" or "logo.PNG" is looked up as a raster file, while
// anything else is taken as an icon asset name with SVG text. An asset without text gives a null
// icon.
QIcon window_icon_for(const std::string& icon) {
    if (qs(icon).endsWith(".png", Qt::CaseInsensitive)) return raster_icon(qs(icon_file_path(icon)));
    const std::string svg = icon_svg_text(icon);
    return svg.empty() ? QIcon() : svg_icon(svg);
}

// Owns what one run creates that can reach its TApp: the access managers with
// their pending replies, the child processes, the timers and queued calls (all
// children of `owner`), and the window with its view. All of it ends with the
// scope, which is made after the TApp and so goes before it.
class RunScope {
public:
    RunScope() = default;
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
    // The window first (the view goes with its root), then, with `owner`, its children;
    // a process still running reports nothing while it is stopped there.
    ~RunScope() {
        delete window;
        // Only signals sent by the processes are cut here. The objects themselves are deleted
        // afterwards, when the member `owner` is destroyed, and stopping a child there could
        // otherwise call back into a run that is being taken down.
        for (QProcess* process : owner.findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
            process->disconnect();
        }
    }

    // Members are destroyed after the destructor's body has run, so the children of `owner`
    // outlive the window.
    QObject owner;
    // Clears itself if the window is destroyed earlier, which makes the delete in the destructor
    // harmless.
    QPointer<QWidget> window;
};

// Scripted clicks and text entries between the two screenshots. Every pending
// timer holds a share, so the script lives until its last step has run.
class ShotScript : public std::enable_shared_from_this<ShotScript> {
public:
    ShotScript(QWidget* root, QStringList steps, QString second_shot, int step_delay, int final_delay)
        : root_(root), steps_(std::move(steps)), second_shot_(std::move(second_shot)),
          step_delay_(step_delay), final_delay_(final_delay) {}

    // Performs one step and arms a timer for the next, so the event loop can react in between.
    // With two steps, indexes 0 and 1 perform them and index 2 arms the final capture; an empty
    // script goes straight to that last stage. The object must already be held by a shared_ptr,
    // because shared_from_this needs one.
    void run_step(qsizetype index) {
        if (!root_) return;
        if (index >= steps_.size()) {
            QTimer::singleShot(final_delay_, root_, [self = shared_from_this()] { self->final_capture(); });
            return;
        }
        perform(steps_[index]);
        // The step may have destroyed the root, which is about to serve as the timer's context.
        if (!root_) return;
        QTimer::singleShot(step_delay_, root_, [self = shared_from_this(), index] { self->run_step(index + 1); });
    }

private:
    // An entry is a path of object names, optionally followed by "=" and a text. "Form/Name=a=b"
    // finds "Name" somewhere below "Form" and types "a=b", since only the first "=" splits. The
    // path is trimmed but the text is not, so its blanks are typed too. An entry whose target is
    // not found is passed over and the script goes on.
    static void perform(const QString& entry) {
        const qsizetype eq = entry.indexOf('=');
        const QString path = (eq < 0 ? entry : entry.left(eq)).trimmed();
        QWidget* target = find_target(path.split('/', Qt::SkipEmptyParts));
        if (!target) return;
        if (eq >= 0) {
            type_text(target, entry.mid(eq + 1));
        } else {
            press(target);
        }
    }

    // A trailing "*" matches by prefix and takes the first hit in the toolkit's child order:
    // "Row*" finds "Row1" or "RowHeader", whichever comes first. The search covers all levels
    // below `from`, never `from` itself.
    static QWidget* select_descendant(QWidget* from, const QString& name) {
        if (name.endsWith('*')) {
            const QString prefix = name.chopped(1);
            for (QWidget* w : from->findChildren<QWidget*>()) {
                if (w->objectName().startsWith(prefix)) return w;
            }
            return nullptr;
        }
        return from->findChild<QWidget*>(name);
    }

    // Tries the whole path in one top-level window after another, so a window that matches only
    // the first names does not end the search. Names may skip levels between them, but a top-level
    // window's own name cannot be part of the path. An empty path gives the first top-level
    // window.
    static QWidget* find_target(const QStringList& names) {
        const QWidgetList tops = QApplication::topLevelWidgets();
        if (names.isEmpty()) return tops.isEmpty() ? nullptr : tops.first();
        for (QWidget* top : tops) {
            QWidget* current = top;
            for (const QString& name : names) {
                current = select_descendant(current, name.trimmed());
                if (!current) break;
            }
            if (current) return current;
        }
        return nullptr;
    }

    // The target may be the editor itself or a container, in which case its first line edit is
    // used.
    static void type_text(QWidget* target, const QString& text) {
        auto* editor = qobject_cast<QLineEdit*>(target);
        if (!editor) editor = target->findChild<QLineEdit*>();
        if (!editor) return;
        // With everything selected, the typed text replaces the old content instead of being added
        // to it.
        editor->selectAll();
        // One key press carries the whole text, so the editor sees a single insertion rather than
        // one per character.
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, text, false, 1);
        QCoreApplication::sendEvent(editor, &key);
    }

    // Sends the press straight to the target at a point 5 pixels in from its top left corner,
    // whatever lies above it on the screen. No release follows, so only what acts on the press
    // itself responds. The event is handled before the call returns.
    static void press(QWidget* target) {
        const QPointF local(5, 5);
        QMouseEvent event(QEvent::MouseButtonPress, local, target->mapToGlobal(local), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier, QPointingDevice::primaryPointingDevice());
        QCoreApplication::sendEvent(target, &event);
    }

    void final_capture() {
        if (!root_) return;
        save_window_shot(*root_, second_shot_);
        const qsizetype dot = second_shot_.lastIndexOf('.');
        const QString base = dot < 0 ? second_shot_ : second_shot_.left(dot);
        int saved = 0;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window == root_ || !window->isVisible()) continue;
            save_window_shot(*window, QString("%1.win%2.png").arg(base, QString::number(saved)));
            ++saved;
        }
        QCoreApplication::quit();
    }

    QPointer<QWidget> root_;
    QStringList steps_;
    QString second_shot_;
    int step_delay_;
    int final_delay_;
};

// Watches its window for the first paint; the action runs once that frame is done.
class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QWidget* window, std::function<void()> action) : QObject(window), action_(std::move(action)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !fired_) {
            fired_ = true;
            watched->removeEventFilter(this);
            // A timer, so the frame being painted is finished and shown first, and
            // whatever else was due by then runs before too.
            auto* timer = new QTimer(this);
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, this, [this] {
                const std::function<void()> action = std::move(action_);
                deleteLater();
                action();
            });
            timer->start(0);
        }
        return false;
    }

private:
    std::function<void()> action_;
    bool fired_ = false;
};

}  // namespace

// `argc` is taken by reference because the application object keeps referring to it; it and `argv`
// must stay valid until this returns.
int run_desktop(int& argc, char** argv, const DesktopAppConfig& config) {
    // Must be in place before the toolkit loads its media back end.
    if (!qEnvironmentVariableIsSet("QT_AUDIO_BACKEND")) qputenv("QT_AUDIO_BACKEND", "pulseaudio");
    QApplication application(argc, argv);
    return run_desktop_on(application, config);
}

int run_desktop_on(QApplication& application, const DesktopAppConfig& config) {
    DesktopAppConfig cfg = config;
    use_installed_layout(cfg, QCoreApplication::applicationDirPath().toStdString());

    application.setOrganizationName(qs(cfg.organization));
    application.setApplicationName(qs(cfg.app_name));
    application.setApplicationVersion(qs(cfg.version));
    if (!cfg.desktop_file_name.empty()) QGuiApplication::setDesktopFileName(qs(cfg.desktop_file_name));

    // The fonts' shared data loads meanwhile; the first text laid out needs it.
    const FontWarmup fonts;

    const QString root = qs(cfg.framework_root);
    // The framework knows no application of its own: without a callback nothing is wired.
    const std::function<void(TApp&)> build = cfg.build;
    const std::string theme_id = start_theme_id(cfg);

    TApp app;
    if (!app.init((root + "/themes").toStdString(), (root + "/styles").toStdString(), theme_id, cfg.style_dirs)) {
        std::fputs("Tavrin: failed to initialize (themes/styles/theme).\n", stderr);
        return 1;
    }
    RunScope scope;
    app.app_states.insert("Desktop");
    app.app_version = cfg.version;
    seed_update_settings(app, cfg);

    install_qt_http(app, &scope.owner);
    install_qt_uploader(app, &scope.owner);
    install_qt_file_pick(app);
    install_qt_process(app, &scope.owner);
    install_host_services(app, &scope.owner);
    load_stored_settings(app);
    install_store_handler(app);

    if (build) build(app);
    install_theme_sources(app);
    // Themes of the added directories exist only now.
    app.set_active_theme(theme_id);
    // Installed last, so the start-up choice is never written back.
    install_theme_changed_handler(app);

    set_icon_dirs(with_framework_icons(cfg.icon_dirs, root));
    set_media_dirs(cfg.media_dirs);

    QWidget* window = reconcile(app);
    scope.window = window;
    window->setWindowFlag(Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    apply_window_size(*window);
    window->setWindowTitle(qs(cfg.window_title));
    window->show();

    // The first frame shows neither; both would only hold it up.
    after_first_frame(window, [icon = cfg.icon] {
        set_window_icon(icon);
        start_media_warmup();
    });
    if (qEnvironmentVariableIsSet("TAVRIN_SHOT")) arm_screenshot_automation(window);
    return application.exec();
}

// The framework's "/styles" folder is the sign of an installed layout; without it the
// configuration stays untouched. With it, the root and the directory lists are replaced, not
// extended. Media is optional, so its list stays empty when the folder is absent.
void use_installed_layout(DesktopAppConfig& config, const std::string& executable_dir) {
    const QString dir = qs(executable_dir);
    if (!QFileInfo::exists(dir + "/assets/tavrin" + "/styles")) return;
    config.framework_root = (dir + "/assets/tavrin").toStdString();
    config.style_dirs = {(dir + "/assets/app" + "/styles").toStdString()};
    config.icon_dirs = {(dir + "/assets/app" + "/icons").toStdString()};
    const QString media = dir + "/assets/app" + "/media";
    config.media_dirs.clear();
    if (QFileInfo::exists(media)) config.media_dirs.push_back(media.toStdString());
}

std::string start_theme_id(const DesktopAppConfig& config) {
    if (qEnvironmentVariableIsSet("TAVRIN_THEME")) return qEnvironmentVariable("TAVRIN_THEME").toStdString();
    QSettings settings;
    return settings.value("themes/active_theme", qs(config.default_theme)).toString().toStdString();
}

void seed_update_settings(TApp& app, const DesktopAppConfig& config) {
    if (config.update_manifest_url.empty()) return;
    app.settings_store["update.manifest_url"] = config.update_manifest_url;
    app.settings_store["update.platform_key"] =
        config.update_platform_key.empty() ? std::string("linux") + "-" + "x86_64" : config.update_platform_key;
    // The store holds text only, so 24 is kept as "24".
    app.settings_store["update.check_hours"] = std::to_string(config.update_check_hours);
}

void load_stored_settings(TApp& app) {
    QSettings settings;
    settings.beginGroup("store");
    for (const QString& key : settings.childKeys()) {
        // Keys come without the group's name: the saved "store/update.check_hours" becomes
        // "update.check_hours" in the model.
        app.settings_store[key.toStdString()] = settings.value(key).toString().toStdString();
    }
}

// The timer and post handlers keep a reference to `app`, so it must outlive `context`, whose end
// cancels what is still pending. Each action is followed by a render request, so it need not ask
// for one itself.
void install_host_services(TApp& app, QObject* context) {
    if (!context) context = QCoreApplication::instance();
    app.open_url_handler = open_url_if_web;
    app.clipboard_handler = [](const std::string& text) {
        // The clipboard needs a GUI application; under a plain core application the text is
        // dropped.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(qs(text), QClipboard::Clipboard);
    };
    app.save_file_handler = [](const std::string& name, const std::string&, const std::string& content,
                               std::function<void(bool)> done) { save_file(name, content, done); };
    app.timer_handler = [&app, context](std::int32_t ms, std::function<void()> action) {
        // The toolkit drops negative timeouts; an overdue action still runs.
        QTimer::singleShot(std::max<std::int32_t>(ms, 0), context,
                           [&app, action = std::move(action)] {
                               action();
                               render_if_wanted(app);
                           });
    };
    app.post_handler = [&app, context](std::function<void()> action) {
        // Queued even when called from the context's own thread, so the action never runs inside
        // its caller.
        QMetaObject::invokeMethod(
            context,
            [&app, action = std::move(action)] {
                action();
                render_if_wanted(app);
            },
            Qt::QueuedConnection);
    };
}

void install_store_handler(TApp& app) {
    app.store_handler = [](const std::string& key, const std::string& value) {
        // The settings drop empty parts of a key: "", "/" or "//" would name the
        // whole group, and removing that would drop every saved value.
        if (key.find_first_not_of('/') == std::string::npos) return;
        QSettings settings;
        const QString name = "store/" + qs(key);
        // An empty value deletes the entry, so the key is absent at the next start rather than
        // present and empty.
        if (value.empty()) {
            settings.remove(name);
        } else {
            settings.setValue(name, qs(value));
        }
    };
}

void install_theme_changed_handler(TApp& app) {
    app.theme_changed_handler = [](const std::string& id) {
        QSettings settings;
        // The same key that start_theme_id reads at the next start.
        settings.setValue("themes/active_theme", qs(id));
    };
}

void set_window_icon(const std::string& icon) {
    if (icon.empty()) return;
    const QIcon window_icon = window_icon_for(icon);
    // An icon that could not be loaded leaves the present one in place.
    if (!window_icon.isNull()) QApplication::setWindowIcon(window_icon);
}

void apply_window_size(QWidget& window) {
    // A larger window exists for the toolkit but not for the window system,
    // and nothing of it could be shown or grabbed.
    const std::int32_t width = std::min(env_int("TAVRIN_WIDTH", 1000), limits::window_side);
    const std::int32_t height = std::min(env_int("TAVRIN_HEIGHT", 700), limits::window_side);
    // The minimum never exceeds the requested size, or the resize below would be overruled. A
    // width of 1000 gives a minimum of 360, a width of 200 gives 200, and 0 or less gives 1.
    window.setMinimumSize(std::min(std::max(width, 1), 360), std::min(std::max(height, 1), 240));
    window.setMaximumSize(limits::window_side, limits::window_side);
    window.resize(width, height);
}

void after_first_frame(QWidget* window, std::function<void()> action) {
    if (window) new FirstFrameWatch(window, std::move(action));
}

const QImage* painted_frame(QWidget& window) {
    QBackingStore* store = window.backingStore();
    const QWindow* handle = window.windowHandle();
    // A window that composes textures (GL or Quick widgets) shows more than its raster image.
    if (!store || !handle || !handle->isExposed() || handle->surfaceType() != QSurface::RasterSurface ||
        !window.testAttribute(Qt::WA_TranslucentBackground))
        return nullptr;
    // Paints what is still due, so the store holds what the widgets show now.
    QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    const auto* frame = dynamic_cast<const QImage*>(store->paintDevice());
    // A grab of a translucent window is premultiplied ARGB at the window's pixel size.
    const QSize pixels = window.size() * window.devicePixelRatio();
    if (!frame || frame->size() != pixels || frame->format() != QImage::Format_ARGB32_Premultiplied) return nullptr;
    return frame;
}

QImage window_shot(QWidget& window) {
    const QImage* frame = painted_frame(window);
    return frame ? frame->copy() : window.grab().toImage();
}

bool save_window_shot(QWidget& window, const QString& path) {
    // Straight from the store: nothing paints while the file is written.
    const QImage* frame = painted_frame(window);
    return frame ? frame->save(path) : window.grab().save(path);
}

void arm_screenshot_automation(QWidget* root) {
    if (!root) return;
    const QString first_shot = qEnvironmentVariable("TAVRIN_SHOT");
    const QString second_shot = qEnvironmentVariable("TAVRIN_SHOT2");
    const QString script = qEnvironmentVariable("TAVRIN_CLICK", "Toggle");
    const std::int32_t first_delay = at_least(env_int("TAVRIN_SHOT_DELAY", 200), 1, 200);
    const std::int32_t step_delay = at_least(env_int("TAVRIN_CLICK_DELAY", 1), 1, 1);
    const std::int32_t final_delay = at_least(env_int("TAVRIN_SHOT2_DELAY", 100), 1, 100);

    QPointer<QWidget> window(root);
    QTimer::singleShot(first_delay, root, [window, first_shot, second_shot, script, step_delay, final_delay] {
        save_window_shot(*window, first_shot);
        if (second_shot.isEmpty()) {
            QCoreApplication::quit();
            return;
        }
        auto shots = std::make_shared<ShotScript>(window, script.split(',', Qt::SkipEmptyParts), second_shot,
                                                  step_delay, final_delay);
        shots->run_step(0);
    });
}

}  // namespace Tavrin
