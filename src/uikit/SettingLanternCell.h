#pragma once
// The two building blocks of every settings page. BaseSettingView is the page: a fixed 720 x 564
// panel with a title and a separator under it; each page adds its content in setupUI().
// SettingLanternCell is the row of a settings list: an optional text badge, a title, an optional
// grey detail, a button at the right edge and a separator along its top edge. A click flips the
// row's selection before any owner hears it, so an owner keeping one chosen row sees the new state.

#include <QLabel>
#include <QWidget>

#include "uikit/BaseView.h"
#include "uikit/CustomButton.h"
#include "uikit/RectButton.h"

namespace pravelo::uikit {

// Sets the text colour of a label.
void setLabelColor(QLabel *label, const QColor &color);
// A white label in the system font at the given pixel size.
QLabel *settingLabel(QWidget *parent, int pixelSize, const QColor &color = Qt::white);
// A separator line of the settings pages (#31446A); its owner gives it its geometry.
QWidget *settingSeparator(QWidget *parent);

class BaseSettingView : public BaseView {
    Q_OBJECT
public:
    static constexpr int pageWidth = 720;
    static constexpr int pageHeight = 564;

    // The frame is ignored: every page measures 720 x 564.
    explicit BaseSettingView(QWidget *parent = nullptr);

    QLabel *titleLable() const { return titleLable_; }
    QWidget *titleLine() const { return titleLine_; }

protected:
    // The page's own content, below titleLine(). Pages call it at the end of their constructor,
    // because a base constructor cannot reach the page's override.
    virtual void setupUI() {}
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *titleLable_;
    QWidget *titleLine_;
};

class SettingLanternCell : public BaseButton {
    Q_OBJECT
public:
    static constexpr int badgeSize = 57;

    SettingLanternCell(const QString &title, const QString &detail, QWidget *parent = nullptr);
    SettingLanternCell(const QString &iconTitle, const QString &title, const QString &detail,
                       QWidget *parent = nullptr);

    bool selected() const { return selected_; }
    bool canSelected() const { return canSelected_; }
    void setCanSelected(bool value) { canSelected_ = value; }
    // Flips the selection and its look, unless canSelected() is false.
    void toggleSelected();

    // A row the owner turns off ignores clicks on itself while its right button stays usable (a
    // disabled widget would disable the button with it). The row is drawn dimmed.
    bool rowEnabled() const { return rowEnabled_; }
    void setRowEnabled(bool enabled);

    QWidget *lineV() const { return lineV_; }
    CustomButton *iconLabel() const { return iconLabel_; }
    QLabel *titleLable() const { return titleLable_; }
    QLabel *detailLabel() const { return detailLabel_; }
    CustomButton *rightBtn() const { return rightBtn_; }
    // Whether the badge was shown when the row was built.
    bool hasBadge() const { return hasBadge_; }

    QSize sizeHint() const override;
    // Places the parts again, for a right button whose title or images changed after layout.
    void layoutParts();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setupUI();
    void setupEvents();
    void showSelection();

    bool selected_ = false;
    bool canSelected_ = true;
    bool rowEnabled_ = true;
    bool hasBadge_ = false;
    QWidget *lineV_;
    CustomButton *iconLabel_;
    QLabel *titleLable_;
    QLabel *detailLabel_;
    CustomButton *rightBtn_;
};

} // namespace pravelo::uikit
