#pragma once
// A settings row whose right side is a row of option buttons, single choice (exactly one selected)
// or multiple choice (each toggles by itself). The row reports every tap with the tapped button's
// index, after it has updated the selection; a tap on the selected button of a single-choice row
// keeps it selected and is still reported. Selecting by index (setSeletedIndex) reports nothing;
// an index without a button is ignored. The title, detail and separator are those of the
// settings row it derives from; its own right button is not used.
//
// Threads: main thread.

#include "uikit/SettingLanternCell.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace pravelo::camerasettings {

class SettingButtonsCell : public uikit::SettingLanternCell {
    Q_OBJECT
public:
    static constexpr int kButtonHeight = 40;
    static constexpr int kButtonSpacing = 8;
    static constexpr int kRightInset = 22;

    SettingButtonsCell(const QString &title, const QString &detail, QWidget *parent = nullptr);

    // Builds the option buttons, once: one per title with the named images, `width` points wide.
    void setupButtons(const QStringList &titles, const QStringList &images, const QStringList &selImages, bool onlyOne,
                      int width, const QColor &borderColor, const QColor &selBorderColor, const QColor &backColor,
                      Qt::Alignment alignment, double cornerRadius);

    // Selects the button at `index` (in a single-choice row, instead of the one selected before).
    void setSeletedIndex(int index);
    int seletedIndex() const { return seletedIndex_; }

    bool onlyOneChose() const { return onlyOneChose_; }
    const QList<uikit::CustomButton *> &buttons() const { return buttons_; }
    // The selected button of a single-choice row; null before the first selection.
    uikit::CustomButton *seletBtn() const { return seletBtn_; }

    std::function<void(int index)> rightButtonsClick;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buttonTapped(int index);
    void layoutButtons();

    bool onlyOneChose_ = true;
    int seletedIndex_ = 0;
    QWidget *buttonRow_;
    QList<uikit::CustomButton *> buttons_;
    QPointer<uikit::CustomButton> seletBtn_;
};

} // namespace pravelo::camerasettings
