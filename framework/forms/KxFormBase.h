#pragma once

#include <QRect>
#include <QWidget>

#include <functional>

namespace orl::framework {

// The root of every window of the program: the layout defaults (512 x 360 client,
// "宋体" at 12 pixels), placement on the work area, and the creation, paint, resize
// and mouse hooks. A derived FormCreate calls its parent's itself, where it chooses.
class TKxForm : public QWidget {
    Q_OBJECT
public:
    explicit TKxForm(QWidget* parent = nullptr);

    // Runs the creation hook once; CreateForm calls it after construction, when every
    // designed control exists.
    void Create();
    bool Created() const { return created_; }

    void CenterOnWorkArea();
    void FitWorkArea(int margin);
    int ColorDepth() const;
    // The smallest outer size (frame included) the user can give the form.
    void SetMinimumOuterSize(QSize size);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    // The name the form's layout was designed under.
    QString DesignName() const { return objectName(); }

    // The part of the primary screen the desktop leaves to windows. Tests may fix it.
    static QRect WorkArea();
    static void SetWorkAreaForTesting(std::function<QRect()> provider);

protected:
    virtual void FormCreate() {}
    virtual void FormPaint() {}
    virtual void FormResize() {}
    virtual void FormMouseMove(QMouseEvent*) {}
    virtual void FormMouseDown(QMouseEvent*) {}

    // The form's own design name and caption, which a derived layout replaces.
    void SetDesign(const QString& designName);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

    bool FSkinned = false;

private:
    // A form's frame is known only once it is shown: the last placement asked for
    // before that is made again then, on the final outer size.
    void RememberPlacement(std::function<void()> placement);
    QMargins FrameMargins() const;
    // The frame is known only once the form is shown and may change when the window
    // manager decorates it: the minimum client size follows it.
    void ApplyMinimumOuterSize();

    bool created_ = false;
    bool shownOnce_ = false;
    std::function<void()> placementBeforeShow_;
    QSize minimumOuterSize_;
};

// Constructs a form and runs its creation hook, as the application does for every
// form it creates.
template <typename Form, typename... Args> Form* CreateForm(Args&&... args) {
    auto* form = new Form(std::forward<Args>(args)...);
    form->Create();
    return form;
}

} // namespace orl::framework
