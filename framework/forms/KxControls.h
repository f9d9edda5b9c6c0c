#pragma once

#include <QFrame>
#include <QRect>
#include <QToolButton>

namespace orl::framework {

enum class Bevel { None, Lowered, Raised };

// A panel with the classic two bevels and a border inside them; aligned children
// are placed within what is left.
class TKxPanel : public QFrame {
    Q_OBJECT
public:
    explicit TKxPanel(QWidget* parent = nullptr);

    void SetBevels(Bevel outer, Bevel inner);
    void SetBorderWidth(int width);
    void SetCaption(const QString& caption);
    QString Caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateMargins();

    Bevel outer_ = Bevel::Raised;
    Bevel inner_ = Bevel::None;
    int borderWidth_ = 0;
    QString caption_;
};

// A button that never takes the keyboard focus, with a glyph holding the enabled and
// the disabled image side by side (its bottom-left pixel's colour is transparent), and
// an accelerator from the "&" in its caption.
class TKxSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TKxSpeedButton(QWidget* parent = nullptr);

    void SetCaption(const QString& caption);
    // Loads a glyph of `numGlyphs` images side by side from a resource.
    void LoadGlyph(const QString& resource, int numGlyphs);
    void SetFlat(bool flat) { setAutoRaise(flat); }
    bool Flat() const { return autoRaise(); }
};

// A speed button on `parent` at `bounds`, named `name` (the name layouts and tests find it
// by), with `caption`.
TKxSpeedButton* MakeSpeedButton(QWidget* parent, const char* name, const QString& caption,
                                QRect bounds);

} // namespace orl::framework

namespace orl::framework {

// A bar that resizes the control aligned before it when dragged: sizes below the
// minimum (30 pixels) snap the control shut, and the control that fills the rest
// (`rest`, when given) keeps at least the minimum.
class TKxSplitter : public QWidget {
    Q_OBJECT
public:
    TKxSplitter(QWidget* parent, QWidget* resized, Qt::Orientation orientation,
                QWidget* rest = nullptr);

    static constexpr int kMinSize = 30;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int Extent(const QWidget* widget) const;
    void Resize(int size);

    QWidget* resized_;
    QWidget* rest_;
    Qt::Orientation orientation_;
    bool dragging_ = false;
    int startPos_ = 0;
    int startSize_ = 0;
    int maxSize_ = 0;
};

} // namespace orl::framework
