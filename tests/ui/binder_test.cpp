// The binder keeps widgets equal to their models however the models change, a handler that
// throws neither takes the program down nor leaves the widgets stale, and a disabled control
// keeps the style's greyed look whatever colour the program gave its text.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <stdexcept>

#include "client/ui/binder.h"
#include "qt_env.h"

namespace vk::ui {
namespace {

// Builds the text the widget should show: each line goes through MemoText and the lines are joined
// by single newlines, so an entry that MemoText splits (CR LF) counts as several rows.
QString Joined(const std::vector<std::string>& lines) {
    QString all;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) all += '\n';
        all += MemoText(lines[i]);
    }
    return all;
}

TEST(Binder, MemoFollowsItsModelThroughAppendsClearsAndRewrites) {
    Memo memo;
    QPlainTextEdit w;
    Binder b;
    b.memo(&w, memo);
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // Each step changes only the model, and the trace names the step whose check fails.
    const Step steps[] = {
        {"first lines", [&] { memo.Add("Listening ......."); memo.Add(" Port=50998"); }},
        {"an entry with CR LF is two rows", [&] { memo.Add("Waiting for contact....\r\n____"); }},
        {"cleared", [&] { memo.Clear(); }},
        {"after a clear", [&] { memo.Add("contact"); }},
        {"an earlier line rewritten", [&] { memo.lines[0] = "changed"; memo.Add("more"); }},
        {"shrunk", [&] { memo.lines.pop_back(); }},
        {"8-bit text", [&] { memo.Add("crc=3413699503\xC8"); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        b.refresh();
        // The whole widget text is compared, so a rewritten or removed earlier line fails as
        // surely as a missed append.
        EXPECT_EQ(w.toPlainText(), Joined(memo.lines));
    }
    // CR LF, a lone CR and a lone LF each become one newline.
    EXPECT_EQ(MemoText("a\r\nb\rc\nd"), QStringLiteral("a\nb\nc\nd"));
    // The 8-bit step's last byte 0xC8 arrives as the character U+00C8, one byte to one character.
    EXPECT_EQ(w.toPlainText().back(), QChar(0xC8));
}

TEST(Binder, AThrowingHandlerIsReportedAndTheWidgetsStillFollow) {
    Label status{"------"};
    Button clear{"Clear"};
    QLabel label;
    QPushButton button;
    Binder b;
    std::vector<std::string> errors;
    b.onError = [&](const std::string& e) { errors.push_back(e); };
    b.label(&label, status);
    b.button(&button, clear, [&] {
        status.caption = "half done";
        status.color = clRed;
        throw std::runtime_error("handler failed");
    });
    // The handler changes the model and then throws; onError gets the exception's message, and the
    // label still shows the half-done caption and colour.
    button.click();
    ASSERT_EQ(errors, std::vector<std::string>{"handler failed"});
    EXPECT_EQ(label.text(), QStringLiteral("half done"));
    // clRed shows as QColor(255, 0, 0) in the label's WindowText role.
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST(Binder, ListSelectionGoesToTheModelAndTheModelsSelectionComesBack) {
    ListBox list;
    list.items = {"192.0.2.1", "192.0.2.9"};
    QListWidget w;
    Binder b;
    b.listBox(&w, list);
    b.refresh();
    ASSERT_EQ(w.count(), 2);
    // No row is current after the first refresh.
    EXPECT_EQ(w.currentRow(), -1);
    // setCurrentRow acts as the user's pick and reaches itemIndex without a refresh.
    w.setCurrentRow(1);  // the user picks an item
    EXPECT_EQ(list.itemIndex, 1);
    list.items = {"192.0.2.9"};
    list.itemIndex = -1;  // the logic removed it
    // After the logic shrinks the list and clears itemIndex, refresh leaves one row with nothing
    // current or selected, so no selection carries over to the remaining item.
    b.refresh();
    EXPECT_EQ(w.count(), 1);
    EXPECT_EQ(w.currentRow(), -1);
    EXPECT_TRUE(w.selectedItems().isEmpty());
}

TEST(Binder, TypingIntoAMemoReachesTheModelAndLeavesTheCursorWhereItIs) {
    Memo memo{"", false};
    memo.lines = {"[KnownServers]", "Server=192.0.2.7"};
    QPlainTextEdit w;
    Binder b;
    int changes = 0;
    b.memo(&w, memo, [&] { ++changes; });
    b.refresh();
    QTextCursor cursor = w.textCursor();
    // Position 3 is just after "[Kn", so the typed "x" gives "[KnxownServers]".
    cursor.setPosition(3);
    w.setTextCursor(cursor);
    w.insertPlainText(QStringLiteral("x"));  // as typing does
    EXPECT_EQ(memo.lines, (std::vector<std::string>{"[KnxownServers]", "Server=192.0.2.7"}));
    EXPECT_EQ(changes, 1);
    // Typing sends one change to the model, and the model's text coming back does not move the
    // cursor from 4, just past the insertion.
    EXPECT_EQ(w.textCursor().position(), 4) << "the cursor stays after the typed letter";
}

// Compares colours by their #rrggbb name, which leaves out alpha and the colour spec and prints
// readably on failure.
std::string Name(const QColor& c) { return c.name().toStdString(); }

TEST(Binder, ADisabledControlKeepsTheStylesGreyedTextWhateverItsColour) {
    // "Kickstart a VK server" is disabled at start-up: black text would make it look clickable.
    Button getmetas{"Kickstart a VK server", false};
    CheckBox cantforward{"I can not forward a port", false, false};
    Label status{"Wait.. do NOT enter yet!!"};
    Edit port{"50998", false};
    QPushButton button;
    QCheckBox box;
    QLabel label;
    QLineEdit edit;
    Binder b;
    b.button(&button, getmetas);
    b.checkBox(&box, cantforward);
    b.label(&label, status);
    b.edit(&edit, port);
    struct Case {
        const char* what;
        QWidget* widget;
        ControlBase* model;
        QPalette::ColorRole role;  // the role the widget draws its text with
    };
    const Case cases[] = {
        {"button", &button, &getmetas, QPalette::ButtonText},
        {"check box", &box, &cantforward, QPalette::WindowText},
        {"label", &label, &status, QPalette::WindowText},
        {"edit", &edit, &port, QPalette::Text},
    };
    // Both black and red must give way to the style's disabled colour; each control is disabled
    // and then enabled again in turn.
    for (Color color : {clBlack, clRed}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (color == clRed ? " in red" : " in black"));
            c.model->color = color;
            c.model->enabled = false;
            b.refresh();
            const QPalette style = QApplication::palette(c.widget);
            // Reads the colour as 0xRRGGBB: 0x123456 gives red 0x12, green 0x34 and blue 0x56.
            const QColor mine((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
            // If the style's disabled colour equalled the program's, the checks below could not
            // tell a greyed widget from a coloured one.
            ASSERT_NE(style.color(QPalette::Disabled, c.role), mine) << "the style greys disabled text";
            EXPECT_FALSE(c.widget->isEnabled());
            // Disabled, the widget's own palette must carry the style's disabled colour for the
            // role, not the model's colour.
            EXPECT_EQ(Name(c.widget->palette().color(QPalette::Disabled, c.role)),
                      Name(style.color(QPalette::Disabled, c.role)));
            // Enabled, it shows the program's colour again.
            c.model->enabled = true;
            b.refresh();
            // Re-enabled, the Active and Inactive groups carry the model's colour again.
            EXPECT_EQ(Name(c.widget->palette().color(QPalette::Active, c.role)), Name(mine));
            EXPECT_EQ(Name(c.widget->palette().color(QPalette::Inactive, c.role)), Name(mine));
        }
    }
}

}  // namespace
}  // namespace vk::ui
