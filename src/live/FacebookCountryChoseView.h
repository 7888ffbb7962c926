#pragma once
// The country chooser of a Facebook page live (442 x 600): the delivered countries under an All
// row, one 52-high row each in a scroll area, and a confirm button that hands the chosen
// countries back in choosing order (FacebookCountryChoice decides what a click does) and closes
// the dialog. It always opens with nothing chosen; closing the dialog otherwise drops the choice.
// Only the width is fixed: in a low window the list gives way, never the confirm button.
//
// Threads: GUI thread only.

#include "live/FacebookCountryChoice.h"
#include "uikit/BaseView.h"

#include <functional>
#include <vector>

class QScrollArea;

namespace pravelo::uikit {
class CustomButton;
class SettingLanternCell;
}

namespace pravelo::live {

class FacebookCountryChoseView : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int kWidth = 442;
    static constexpr int kHeight = 600;
    static constexpr int kRowHeight = 52;

    // The countries of `path` (the delivered list by default).
    explicit FacebookCountryChoseView(const QString &path = QString::fromLatin1(FacebookCountryChoice::kResource),
                                      QWidget *parent = nullptr);

    // Gets the chosen countries (possibly none) when the confirm button is pressed.
    std::function<void(const std::vector<FacebookCountryInfo> &)> completionHandler;

    const FacebookCountryChoice &choice() const { return choice_; }
    const std::vector<uikit::SettingLanternCell *> &rows() const { return rows_; }
    uikit::CustomButton *addBtn() const { return addBtn_; }
    QScrollArea *scrollView() const { return scrollView_; }
    void confirm();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rowClicked(int index);

    FacebookCountryChoice choice_;
    std::vector<uikit::SettingLanternCell *> rows_;
    QScrollArea *scrollView_;
    uikit::CustomButton *addBtn_;
};

} // namespace pravelo::live
