// The module's entry: the QApplication (the host's, or one made here), the
// check that Qt can reach a display before it tries (Qt ends the process
// when it cannot), fonts and texts.
#include "platform/qt/qt_module.h"
#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStringDecoder>
#include <QThread>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace mkr::qt {

QString toQ(std::string_view text) {
    QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(bytes);
    if (!utf8.hasError()) return decoded;
    return QString::fromLatin1(bytes);
}

std::string fromQ(const QString& text) {
    QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

namespace {

QString firstInstalled(std::initializer_list<const char*> families) {
    const QStringList installed = QFontDatabase::families();
    for (const char* family : families)
        if (installed.contains(QString::fromLatin1(family), Qt::CaseInsensitive))
            return QString::fromLatin1(family);
    return QString();
}

} // namespace

QFont fontFor(const FontSpec& spec) {
    QFont font = QApplication::font();
    QString face = toQ(spec.face);
    if (spec.face == "MS Gothic") {
        // A Japanese face of fixed width, as MS Gothic is; without one the
        // application's face stays, and Qt finds glyphs where it can.
        QString japanese =
            firstInstalled({"Noto Sans Mono CJK JP", "Noto Sans CJK JP", "IPAGothic", "IPAexGothic",
                            "TakaoGothic", "VL Gothic", "Droid Sans Japanese"});
        if (!japanese.isEmpty()) font.setFamilies({japanese});
    } else if (spec.face != "MS Sans Serif" && !spec.face.empty() &&
               QFontDatabase::families().contains(face, Qt::CaseInsensitive)) {
        font.setFamilies({face});
    }
    if (spec.pointTenths > 0) font.setPointSizeF(spec.pointTenths / 10.0);
    return font;
}

namespace {

// The platforms that Qt would try, in order.
QStringList platformsToTry() {
    QString named = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!named.isEmpty()) return named.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QStringList platforms;
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") &&
        qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        platforms << QStringLiteral("wayland");
    platforms << QStringLiteral("xcb");
    return platforms;
}

// Whether a display server answers: Qt's platform plugins end the process
// when they cannot connect, so the library asks first.
bool x11Answers() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb) return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool answers = false;
    if (connect && hasError && disconnect) {
        void* connection = connect(nullptr, nullptr);
        answers = connection && hasError(connection) == 0;
        if (connection) disconnect(connection);
    }
    return answers; // libxcb stays loaded: Qt loads it again anyway
}

bool waylandAnswers() {
    void* wayland = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!wayland) return false;
    using Connect = void* (*)(const char*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(wayland, "wl_display_connect"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(wayland, "wl_display_disconnect"));
    if (!connect || !disconnect) return false;
    void* display = connect(nullptr);
    if (display) disconnect(display);
    return display != nullptr;
}

bool displayAnswers(std::string* whyNot) {
    QStringList tried;
    for (const QString& entry : platformsToTry()) {
        QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name == QLatin1String("xcb")) {
            if (x11Answers()) return true;
        } else if (name.startsWith(QLatin1String("wayland"))) {
            if (waylandAnswers()) return true;
        } else {
            return true; // offscreen, vnc, eglfs, ...: nothing to connect to first
        }
        tried << name;
    }
    *whyNot = "no display answers (tried " + fromQ(tried.join(QStringLiteral(", "))) + ")";
    return false;
}

// The host's QApplication, or one made here and kept for the life of the
// process. Qt runs its events in the host's loop: in a Qt host its own, in a
// GLib host (GTK) through Qt's GLib event dispatcher on the same main
// context.
bool ensureApplication(std::string* whyNot) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (!qobject_cast<QApplication*>(app)) {
            *whyNot = "the host's Qt application has no widgets (not a QApplication)";
            return false;
        }
        if (app->thread() != QThread::currentThread()) {
            *whyNot = "the library is called outside the Qt application's thread";
            return false;
        }
        return true;
    }
    if (!displayAnswers(whyNot)) return false;
    static int argc = 1;
    static char name[] = "markers";
    static char* argv[] = {name, nullptr};
    // Qt sets the process's locale from the environment; the host's stays.
    std::string locale = std::setlocale(LC_ALL, nullptr) ? std::setlocale(LC_ALL, nullptr) : "C";
    auto* app = new QApplication(argc, argv);
    std::setlocale(LC_ALL, locale.c_str());
    app->setQuitOnLastWindowClosed(false);
    return true;
}

std::unique_ptr<Platform> createPlatform(std::string* whyNot) {
    if (!ensureApplication(whyNot)) return nullptr;
    return std::make_unique<QtPlatform>(false);
}

DrivenPlatform createDriven(std::string* whyNot) {
    if (!ensureApplication(whyNot)) return {};
    auto platform = std::make_unique<QtPlatform>(true);
    PlatformDriver* driver = platform.get();
    return {std::move(platform), driver};
}

const QtModuleEntry entry{kQtModuleVersion, &createPlatform, &createDriven};

} // namespace
} // namespace mkr::qt

extern "C" __attribute__((visibility("default"))) const mkr::QtModuleEntry* markers_qt_module() {
    return &mkr::qt::entry;
}
