/*
 * Puts a tray item on the bus and answers the host's property reads from the item's current state.
 * The adaptor is a child of the item: it turns the item's change signals into the protocol's own
 * and hands the host's clicks to the item's two callbacks. A setter stores its value and emits
 * only on a difference; the host then reads a new picture or tooltip back through the properties,
 * while a new label travels in the signal itself. The structs must be registered with QtDBus
 * before they can be sent, which the item's constructor does before it makes the adaptor.
 */
#include "VuzavoVuzeraz/Frame/Views/StatusNotifierItem.h"

#include "VuzavoVuzeraz/Frame/Views/DevicePoint.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QtEndian>

namespace vuzavo {

// The item's picture as the protocol carries it: width, height and ARGB32 pixels in network byte
// order.
struct ItemPixmap {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using ItemPixmaps = QList<ItemPixmap>;

// The fields stand in the order in which they go over the bus; the operators below must keep it.
struct ItemToolTip {
    QString iconName;
    ItemPixmaps pixmaps;
    QString title;
    QString text;
};

} // namespace vuzavo

Q_DECLARE_METATYPE(vuzavo::ItemPixmap)
Q_DECLARE_METATYPE(vuzavo::ItemPixmaps)
Q_DECLARE_METATYPE(vuzavo::ItemToolTip)

namespace vuzavo {

// The order and types streamed here make the D-Bus signature (iiay), which the host expects for a
// picture. A changed order or integer width would make the property unreadable for it.
QDBusArgument& operator<<(QDBusArgument& argument, const ItemPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

// qDBusRegisterMetaType needs both directions, so this must exist and mirror the writing operator.
const QDBusArgument& operator>>(const QDBusArgument& argument, ItemPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

// Gives the signature (sa(iiay)ss); the picture list inside relies on the operator for ItemPixmap.
QDBusArgument& operator<<(QDBusArgument& argument, const ItemToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ItemToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

namespace {

// Copies each picture into a tightly packed buffer of four bytes a pixel: 22 by 22 pixels make
// 1936 bytes. A null image gives a 0 by 0 entry without bytes, as neither loop runs.
ItemPixmaps toPixmaps(const QList<QImage>& images) {
    ItemPixmaps result;
    for (const QImage& source : images) {
        // In this format a pixel is one 32-bit number with alpha on top and colours not
        // premultiplied, so the loop below can treat a row as quint32 values.
        QImage image = source.convertToFormat(QImage::Format_ARGB32);
        ItemPixmap pixmap{image.width(), image.height(), QByteArray()};
        // The cast comes first so that the product is computed in qsizetype and not in int.
        pixmap.pixels.resize(qsizetype(image.width()) * image.height() * 4);
        auto* out = reinterpret_cast<quint32*>(pixmap.pixels.data());
        for (int y = 0; y < image.height(); ++y) {
            // Each row is fetched by itself because the image's stride belongs to the image;
            // constScanLine also avoids a detaching copy.
            const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
            // Opaque red, 0xFFFF0000, must leave as the bytes FF FF 00 00 whatever the machine's
            // own byte order is.
            for (int x = 0; x < image.width(); ++x) *out++ = qToBigEndian(row[x]);
        }
        result.push_back(std::move(pixmap));
    }
    return result;
}

} // namespace

// The org.kde.StatusNotifierItem interface over the item.
class StatusNotifierAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(vuzavo::ItemPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(vuzavo::ItemPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(vuzavo::ItemPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(vuzavo::ItemToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)

public:
    // The item has to be the parent: ExportAdaptors looks for adaptors among the children of the
    // registered object. The connections run signal to signal, so a change goes out on the bus
    // without a slot between.
    explicit StatusNotifierAdaptor(StatusNotifierItem* item) : QDBusAbstractAdaptor(item), item_(item) {
        connect(item, &StatusNotifierItem::iconChanged, this, &StatusNotifierAdaptor::NewIcon);
        connect(item, &StatusNotifierItem::toolTipChanged, this, &StatusNotifierAdaptor::NewToolTip);
        connect(item, &StatusNotifierItem::labelChanged, this, &StatusNotifierAdaptor::XAyatanaNewLabel);
    }

    QString category() const { return QStringLiteral("SystemServices"); }
    QString id() const { return QStringLiteral("VuzavoVuzeraz"); }
    QString title() const { return item_->toolTipTitle(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    // Serves the icon name properties. With no name to look up in a theme, the host has to take
    // the picture from IconPixmap.
    QString empty() const { return {}; }
    ItemPixmaps iconPixmap() const { return toPixmaps(item_->icons()); }
    ItemPixmaps noPixmaps() const { return {}; }
    ItemToolTip toolTip() const { return {QString(), {}, item_->toolTipTitle(), item_->toolTipText()}; }
    // Tells the host that the item is more than a menu, so a primary click should arrive as
    // Activate.
    bool itemIsMenu() const { return false; }
    QString label() const { return item_->label(); }
    QString labelGuide() const { return item_->labelGuide(); }
    uint orderingIndex() const { return 0; }

public slots:
    // The host names the pointer in the screen's device pixels; windows are placed in points.
    void Activate(int x, int y) {
        // The callback may not be set, and calling an empty std::function throws.
        if (item_->onActivate) item_->onActivate(logicalFromDevicePixels(QPoint(x, y)));
    }
    void SecondaryActivate(int x, int y) { Activate(x, y); }
    void ContextMenu(int x, int y) {
        if (item_->onContextMenu) item_->onContextMenu(logicalFromDevicePixels(QPoint(x, y)));
    }
    // Accepted and ignored, so that a host that forwards the wheel gets an ordinary reply and no
    // unknown-method error.
    void Scroll(int, const QString&) {}

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    // Carries both values, so its signature has to match StatusNotifierItem::labelChanged, to
    // which it is connected.
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    // Not owned; it is this adaptor's parent and deletes it.
    StatusNotifierItem* item_;
};

// Only prepares the item; nothing is visible on the bus before publish(). The adaptor is not kept
// in a member because the parent link owns it.
StatusNotifierItem::StatusNotifierItem(QDBusConnection bus) : bus_(std::move(bus)) {
    qDBusRegisterMetaType<ItemPixmap>();
    qDBusRegisterMetaType<ItemPixmaps>();
    qDBusRegisterMetaType<ItemToolTip>();
    new StatusNotifierAdaptor(this);
}

// service_ is set only when publish() has fully succeeded, so an empty one means there is nothing
// to take back.
StatusNotifierItem::~StatusNotifierItem() {
    if (service_.isEmpty()) return;
    bus_.unregisterObject(QStringLiteral("/StatusNotifierItem"));
    bus_.unregisterService(service_);
}

// A second call after success changes nothing. The object is exported before the name is taken, so
// whoever sees the name finds the object behind it; if the name is refused, the export is undone
// and a later call can start afresh.
bool StatusNotifierItem::publish() {
    if (!service_.isEmpty()) return true;
    if (!bus_.isConnected()) return false;
    // Process 4242 asks for org.kde.StatusNotifierItem-4242-1.
    QString name = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
    if (!bus_.registerObject(QStringLiteral("/StatusNotifierItem"), this, QDBusConnection::ExportAdaptors))
        return false;
    if (!bus_.registerService(name)) {
        bus_.unregisterObject(QStringLiteral("/StatusNotifierItem"));
        return false;
    }
    service_ = name;
    return true;
}

// QImage compares by content, so a newly drawn but identical set of pictures causes no bus traffic
// and does not count as a change.
void StatusNotifierItem::setIcons(const QList<QImage>& icons) {
    if (icons == icons_) return;
    icons_ = icons;
    ++iconChanges_;
    emit iconChanged();
}

void StatusNotifierItem::setToolTip(const QString& title, const QString& text) {
    if (title == tipTitle_ && text == tipText_) return;
    tipTitle_ = title;
    tipText_ = text;
    emit toolTipChanged();
}

// A new guide alone is a change too, since the host sizes the label by it.
void StatusNotifierItem::setLabel(const QString& label, const QString& guide) {
    if (label == label_ && guide == guide_) return;
    label_ = label;
    guide_ = guide;
    emit labelChanged(label_, guide_);
}

} // namespace vuzavo

#include "StatusNotifierItem.moc"
