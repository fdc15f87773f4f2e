/*
 * Each bind method wires the widget's user signals, or an EventHook filter, so that they write
 * into the model and call the handler through invoke(). It also registers a refresher lambda that
 * copies the model onto the widget. Each refresher keeps what it last applied (a Shown, or a copy
 * of items, rows or cells) in shared_ptrs it captures, so a redraw touches only what differs.
 * Models are captured by reference, so each must outlive its refresher. Text crosses between
 * std::string and QString as Latin-1.
 */
#include "client/ui/binder.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTableWidget>
#include <QSignalBlocker>
#include <QWidget>

#include <memory>
#include <optional>

namespace vk::ui {

// Latin-1 maps each byte to one code point, so any 8-bit string survives Q and then S unchanged.
QString Q(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

std::string S(const QString& s) {
    QByteArray b = s.toLatin1();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// A lone CR and a CR LF pair each become one LF; a lone LF is kept. Example: "a\r\nb\rc" becomes
// "a\nb\nc".
QString MemoText(const std::string& entry) {
    std::string t;
    t.reserve(entry.size());
    for (size_t i = 0; i < entry.size(); ++i) {
        char c = entry[i];
        if (c == '\r') {
            t += '\n';
            if (i + 1 < entry.size() && entry[i + 1] == '\n') ++i;
        } else {
            t += c;
        }
    }
    return Q(t);
}

namespace {

// The text is set only when it differs, so an unchanged value makes Qt do no work.
void SetText(QLabel* w, const QString& t) {
    if (w->text() != t) w->setText(t);
}

void SetHint(QWidget* w, const std::string& hint) {
    QString t = Q(hint);
    if (w->toolTip() != t) w->setToolTip(t);
}

void SetVisible(QWidget* w, bool visible) {
    // isVisibleTo(parent) reads the widget's own visibility flag, unlike isVisible(), which stays
    // false while the parent window is hidden and would make this call setVisible on every redraw.
    if (w->isVisibleTo(w->parentWidget()) != visible) w->setVisible(visible);
}

// clDefault turns fill off and puts back the application palette's Window and Base. Any other
// value is split by the shifts into red (bits 16–23), green (8–15) and blue (0–7); for example
// 0x336699 gives QColor(0x33, 0x66, 0x99).
void SetBackground(QWidget* w, Color c) {
    QPalette p = w->palette();
    if (c == clDefault) {
        w->setAutoFillBackground(false);
        p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
        p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
    } else {
        QColor q((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
        w->setAutoFillBackground(true);
        p.setColor(QPalette::Window, q);
        p.setColor(QPalette::Base, q);
        p.setColor(QPalette::Button, q);
    }
    w->setPalette(p);
}

// What a refresher last put on its widget, so that a redraw touches Qt only for what changed
// (converting every text and parsing every shortcut on each redraw is what costs). Only for
// what the user cannot change; edit texts and check marks are compared with the widget.
struct Shown {
    // One Shown belongs to each bound widget, held by a shared_ptr inside that widget's refresher,
    // so it lives exactly as long as the refresher.
    std::optional<std::string> text, hint, shortcut;
    std::optional<Color> color, background;
    std::optional<bool> enabled, visible, checkable;
};

// Double-clicks on a label, closes and activations of a window, turned into calls.
class EventHook : public QObject {
public:
    // The hook is parented to the watched object, so Qt deletes it with that object.
    EventHook(QObject* parent, std::function<bool(QEvent*)> fn) : QObject(parent), fn_(std::move(fn)) {}
    // Returning true from fn_ swallows the event; returning false lets it reach the widget as
    // usual.
    bool eventFilter(QObject*, QEvent* e) override { return fn_(e); }

private:
    std::function<bool(QEvent*)> fn_;
};

// What every control has: hint, enabled, visible, font colour and background.
void Common(QWidget* w, const ControlBase& m, Shown& shown) {
    if (Changed(shown.hint, m.hint)) SetHint(w, m.hint);
    if (Changed(shown.enabled, m.enabled)) w->setEnabled(m.enabled);
    if (Changed(shown.visible, m.visible)) SetVisible(w, m.visible);
    if (Changed(shown.color, m.color)) {
        // The program's colour for an enabled control only: a disabled one keeps the style's
        // greyed text, or it would look clickable and do nothing.
        QPalette p = w->palette();
        QColor q((m.color >> 16) & 0xFF, (m.color >> 8) & 0xFF, m.color & 0xFF);
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(g, QPalette::WindowText, q);
            p.setColor(g, QPalette::Text, q);
            p.setColor(g, QPalette::ButtonText, q);
        }
        w->setPalette(p);
    }
    if (Changed(shown.background, m.background)) SetBackground(w, m.background);
}

}  // namespace

// Both click kinds are consumed once handled. When neither handler is given, no filter is
// installed at all.
void Binder::clicks(QWidget* w, std::function<void()> click, std::function<void()> dblClick) {
    if (!click && !dblClick) return;
    w->installEventFilter(new EventHook(w, [this, click, dblClick](QEvent* e) {
        if (e->type() == QEvent::MouseButtonDblClick && dblClick) {
            invoke(dblClick);
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease && click) {
            invoke(click);
            return true;
        }
        return false;
    }));
}

void Binder::hovers(QWidget* w, std::function<void(bool inside)> changed) {
    // Always returns false, so enter and leave still reach the widget; the handler runs directly,
    // not through invoke().
    w->installEventFilter(new EventHook(w, [changed](QEvent* e) {
        if (e->type() == QEvent::Enter) changed(true);
        if (e->type() == QEvent::Leave) changed(false);
        return false;
    }));
}

void Binder::label(QLabel* w, const Label& m, std::function<void()> click, std::function<void()> dblClick) {
    // Texts from a server or a file are never taken for markup.
    w->setTextFormat(Qt::PlainText);
    clicks(w, std::move(click), std::move(dblClick));
    addRefresher([w, &m, shown = std::make_shared<Shown>()] {
        if (Changed(shown->text, m.caption)) SetText(w, Q(m.caption));
        Common(w, m, *shown);
    });
}

// The parameter order differs from label(): dblClick comes before click. They are passed to
// clicks() in its own order.
void Binder::panel(QLabel* w, const Panel& m, std::function<void()> dblClick, std::function<void()> click) {
    w->setTextFormat(Qt::PlainText);
    clicks(w, std::move(click), std::move(dblClick));
    addRefresher([w, &m, shown = std::make_shared<Shown>()] {
        if (Changed(shown->text, m.caption)) SetText(w, Q(m.caption));
        Common(w, m, *shown);
    });
}

void Binder::edit(QLineEdit* w, Edit& m, std::function<void()> change) {
    // textEdited comes only from the user, not from setText, so the refresher's setText does not
    // feed back into the model or the handler.
    QObject::connect(w, &QLineEdit::textEdited, w, [this, &m, change](const QString& t) {
        m.text = S(t);
        if (change) invoke(change);
    });
    // The model is compared with the widget's current text rather than with a Shown, because the
    // user changes the widget directly.
    addRefresher([w, &m, shown = std::make_shared<Shown>()] {
        QString t = Q(m.text);
        if (w->text() != t) w->setText(t);
        Common(w, m, *shown);
    });
}

void Binder::button(QAbstractButton* w, const Button& m, std::function<void()> click) {
    if (click) QObject::connect(w, &QAbstractButton::clicked, w, [this, click] { invoke(click); });
    addRefresher([w, &m, shown = std::make_shared<Shown>()] {
        if (Changed(shown->text, m.caption)) w->setText(Q(m.caption));
        Common(w, m, *shown);
    });
}

void Binder::checkBox(QAbstractButton* w, CheckBox& m, std::function<void()> click) {
    w->setCheckable(true);
    // clicked comes from the user only; the model takes the new state before the handler runs.
    QObject::connect(w, &QAbstractButton::clicked, w, [this, w, &m, click](bool) {
        // The check state is read from the widget after Qt has toggled it, so the handler sees the
        // new value.
        m.checked = w->isChecked();
        invoke(click);
    });
    addRefresher([w, &m, shown = std::make_shared<Shown>()] {
        if (Changed(shown->text, m.caption)) w->setText(Q(m.caption));
        // Blocking signals keeps a model-driven change from emitting toggled to other listeners.
        if (w->isChecked() != m.checked) {
            QSignalBlocker quiet(w);
            w->setChecked(m.checked);
        }
        Common(w, m, *shown);
    });
}

void Binder::group(QGroupBox* w, const RadioGroup& m) {
    addRefresher([w, &m, shown = std::make_shared<Shown>()] {
        if (Changed(shown->text, m.caption)) w->setTitle(Q(m.caption));
        Common(w, m, *shown);
    });
}

// Each button's lambda holds its own copy of the whole set. Any click therefore re-reads every
// button of the set into its model. Buttons past the end of clicks get an empty handler.
void Binder::radios(std::vector<std::pair<QAbstractButton*, RadioButton*>> set,
                    std::vector<std::function<void()>> clicks) {
    for (size_t i = 0; i < set.size(); ++i) {
        auto [w, m] = set[i];
        // Connected first, so that every model is right before the redraw that follows a click.
        QObject::connect(w, &QAbstractButton::clicked, w, [set] {
            for (auto& [other, model] : set) model->checked = other->isChecked();
        });
        checkBox(w, *m, i < clicks.size() ? clicks[i] : std::function<void()>{});
    }
}

// QAction is not a QWidget, so Common is not applied; visibility and colours are not bound for
// menu items.
void Binder::menuItem(QAction* w, MenuItem& m, std::function<void()> click) {
    QObject::connect(w, &QAction::triggered, w, [this, click] { invoke(click); });
    addRefresher([w, &m, shown = std::make_shared<Shown>()] {
        if (Changed(shown->text, m.caption)) w->setText(Q(m.caption));
        if (Changed(shown->enabled, m.enabled)) w->setEnabled(m.enabled);
        // A checked item shows its mark; the handler decides the state, not the click.
        if (Changed(shown->checkable, m.checked)) w->setCheckable(m.checked);
        if (w->isChecked() != m.checked) w->setChecked(m.checked);
        if (Changed(shown->hint, m.hint)) {
            // The hint goes to both the tooltip and the status-bar tip.
            w->setToolTip(Q(m.hint));
            w->setStatusTip(Q(m.hint));
        }
        // The shortcut is parsed from its text only when that text changes; an empty string gives
        // an empty QKeySequence, meaning no shortcut.
        if (Changed(shown->shortcut, m.shortcut)) w->setShortcut(QKeySequence(Q(m.shortcut)));
    });
}

void Binder::memo(QPlainTextEdit* w, Memo& m, std::function<void()> change) {
    // Read-only is read once at bind time; a later change to m.readOnly neither changes the widget
    // nor connects the edit handler.
    w->setReadOnly(m.readOnly);
    // What the widget shows, as rows of the model.
    auto shown = std::make_shared<std::vector<std::string>>();
    if (!m.readOnly) {
        // What the user types becomes the model's rows; the widget already shows them, so the
        // redraw leaves it (and the cursor) alone.
        QObject::connect(w, &QPlainTextEdit::textChanged, w, [this, w, &m, change, shown] {
            if (updating()) return;
            m.lines.clear();
            // Splitting keeps empty parts, so an empty text gives one empty row and a trailing
            // newline gives a trailing empty row. Setting shown to the new rows makes the next
            // redraw find nothing to change.
            const QStringList rows = w->toPlainText().split(QLatin1Char('\n'));
            for (const QString& row : rows) m.lines.push_back(S(row));
            *shown = m.lines;
            if (change) invoke(change);
        });
    }
    // Memos mostly grow at the end: append what is new instead of redrawing the whole text,
    // and keep the copy of what is shown growing the same way (no copy of the whole log per
    // redraw).
    addRefresher([this, w, &m, shown, shownBase = std::make_shared<Shown>()] {
        const auto& lines = m.lines;
        const size_t had = shown->size();
        // This checks that shown is a prefix of lines, comparing shown[k] with lines[k] from the
        // last shown row back to the first. Example: shown {a,b} and lines {a,b,c} append only c.
        // Lines {a,x,c} fail the check and rewrite everything. With had 0 the check holds, but a
        // non-empty memo still takes the full rewrite below.
        bool grown = lines.size() >= had && std::equal(shown->rbegin(), shown->rend(), lines.rend() - had);
        if (grown && lines.size() == had) {
            // unchanged
        } else if (grown && had > 0) {
            for (size_t i = had; i < lines.size(); ++i) {
                w->appendPlainText(MemoText(lines[i]));
                shown->push_back(lines[i]);
            }
        } else {
            QString all;
            for (size_t i = 0; i < lines.size(); ++i) {
                if (i) all += '\n';
                all += MemoText(lines[i]);
            }
            w->setPlainText(all);
            // Only the full rewrite scrolls explicitly to the bottom, so a reloaded log opens at
            // its newest rows.
            w->verticalScrollBar()->setValue(w->verticalScrollBar()->maximum());
            *shown = lines;
        }
        Common(w, m, *shownBase);
    });
}

void Binder::listBox(QListWidget* w, ListBox& m, std::function<void()> click, std::function<void()> dblClick) {
    // This tracks selection moves by mouse or keys. The refresher blocks signals, so its own
    // setCurrentRow does not write back here.
    QObject::connect(w, &QListWidget::currentRowChanged, w, [&m](int row) { m.itemIndex = row; });
    if (click)
        QObject::connect(w, &QListWidget::itemClicked, w, [this, w, &m, click](QListWidgetItem*) {
            m.itemIndex = w->currentRow();
            invoke(click);
        });
    if (dblClick)
        QObject::connect(w, &QListWidget::itemDoubleClicked, w, [this, w, &m, dblClick](QListWidgetItem*) {
            m.itemIndex = w->currentRow();
            invoke(dblClick);
        });
    auto shown = std::make_shared<std::vector<std::string>>();
    addRefresher([w, &m, shown, shownBase = std::make_shared<Shown>()] {
        // Items are rebuilt only when the list differs from the copy last shown.
        QSignalBlocker quiet(w);
        if (*shown != m.items) {
            w->clear();
            for (const auto& item : m.items) w->addItem(Q(item));
            *shown = m.items;
        }
        // An index outside the items shows no selection but is left in the model. Example:
        // itemIndex 5 with 3 items shows row -1.
        int row = m.itemIndex >= 0 && m.itemIndex < static_cast<int>(m.items.size()) ? m.itemIndex : -1;
        if (w->currentRow() != row) w->setCurrentRow(row);
        if (row < 0) w->clearSelection();
        Common(w, m, *shownBase);
    });
}

void Binder::comboBox(QComboBox* w, ComboBox& m, std::function<void()> change) {
    // activated comes only from the user. The model takes both the index and the matching item
    // text before the handler runs.
    QObject::connect(w, &QComboBox::activated, w, [this, &m, change](int i) {
        m.itemIndex = i;
        if (i >= 0 && i < static_cast<int>(m.items.size())) m.text = m.items[static_cast<size_t>(i)];
        invoke(change);
    });
    auto shown = std::make_shared<std::vector<std::string>>();
    addRefresher([w, &m, shown, shownBase = std::make_shared<Shown>()] {
        QSignalBlocker quiet(w);
        if (*shown != m.items) {
            w->clear();
            for (const auto& item : m.items) w->addItem(Q(item));
            *shown = m.items;
        }
        int index = m.itemIndex;
        // With no index, the item whose text equals m.text is selected. findText gives -1 when
        // none matches, which leaves the box with no current item.
        if (index < 0) index = w->findText(Q(m.text));
        if (w->currentIndex() != index) w->setCurrentIndex(index);
        Common(w, m, *shownBase);
    });
}

// The grid is read-only, selects whole rows one at a time and shows no headers.
void Binder::grid(QTableWidget* w, Grid& m, std::function<void()> click, std::function<void()> dblClick) {
    w->setEditTriggers(QAbstractItemView::NoEditTriggers);
    w->setSelectionBehavior(QAbstractItemView::SelectRows);
    w->setSelectionMode(QAbstractItemView::SingleSelection);
    w->horizontalHeader()->hide();
    w->verticalHeader()->hide();
    QObject::connect(w, &QTableWidget::cellClicked, w, [this, &m, click](int row, int) {
        m.row = row;
        if (click) invoke(click);
    });
    QObject::connect(w, &QTableWidget::cellDoubleClicked, w, [this, &m, dblClick](int row, int) {
        m.row = row;
        if (dblClick) invoke(dblClick);
    });
    auto shown = std::make_shared<std::vector<std::vector<std::string>>>();
    addRefresher([w, &m, shown, shownBase = std::make_shared<Shown>(), widths = std::make_shared<std::vector<int>>()] {
        QSignalBlocker quiet(w);
        // The size is set before the cells are filled. Model rows or columns shorter than rowCount
        // or colCount leave empty cells, and model cells beyond them are not shown. Existing items
        // are reused, and their text is set only when it differs.
        if (w->rowCount() != m.rowCount) w->setRowCount(m.rowCount);
        if (w->columnCount() != m.colCount) w->setColumnCount(m.colCount);
        if (*shown != m.cells || w->rowCount() != m.rowCount) {
            for (int r = 0; r < m.rowCount; ++r)
                for (int c = 0; c < m.colCount; ++c) {
                    const bool has = r < static_cast<int>(m.cells.size()) && c < static_cast<int>(m.cells[static_cast<size_t>(r)].size());
                    const QString t = has ? Q(m.cells[static_cast<size_t>(r)][static_cast<size_t>(c)]) : QString();
                    QTableWidgetItem* item = w->item(r, c);
                    if (!item) w->setItem(r, c, new QTableWidgetItem(t));
                    else if (item->text() != t) item->setText(t);
                }
            *shown = m.cells;
        }
        // Widths are applied only to the columns listed in colWidths; the other columns keep their
        // width.
        if (*widths != m.colWidths) {
            for (size_t c = 0; c < m.colWidths.size(); ++c) w->setColumnWidth(static_cast<int>(c), m.colWidths[c]);
            *widths = m.colWidths;
        }
        // A row outside 0..rowCount-1 clears the selection rather than selecting anything.
        const int row = m.row >= 0 && m.row < m.rowCount ? m.row : -1;
        if (w->currentRow() != row) {
            if (row < 0) w->clearSelection();
            else w->selectRow(row);
        }
        Common(w, m, *shownBase);
    });
}

void Binder::progressBar(QProgressBar* w, const ProgressBar& m) {
    addRefresher([w, &m, shownBase = std::make_shared<Shown>()] {
        // The range is set before the value because QProgressBar ignores a value outside its
        // current range. Setting the value first when both change would lose it.
        if (w->minimum() != m.min || w->maximum() != m.max) w->setRange(m.min, m.max);
        if (w->value() != m.position) w->setValue(m.position);
        Common(w, m, *shownBase);
    });
}

void Binder::window(QWidget* w, const std::string& caption, bool& visible, WindowHooks hooks) {
    // A refusal from closeQuery ignores the close and consumes the event, so the window stays
    // open. An accepted close returns false so that Qt goes on to hide the window. Activation runs
    // its hook but is never consumed.
    w->installEventFilter(new EventHook(w, [this, w, &visible, hooks](QEvent* e) {
        if (e->type() == QEvent::Close) {
            auto* close = static_cast<QCloseEvent*>(e);
            bool may = true;
            // invoke takes a void function, so the query's answer comes out through the captured
            // reference.
            if (hooks.closeQuery) invoke([&] { may = hooks.closeQuery(); });
            if (!may) {
                close->ignore();
                return true;
            }
            visible = false;  // closing a window only hides it
            if (hooks.closed) invoke(hooks.closed);
            return false;
        }
        if (e->type() == QEvent::WindowActivate && hooks.activated) invoke(hooks.activated);
        return false;
    }));
    // caption and visible are captured by reference and must outlive the binder's refreshers.
    // Visibility follows the flag both ways, so setting it to true shows the window on the next
    // redraw.
    addRefresher([w, &caption, &visible, shown = std::make_shared<Shown>()] {
        if (Changed(shown->text, caption)) w->setWindowTitle(Q(caption));
        if (w->isVisible() != visible) w->setVisible(visible);
    });
}

}  // namespace vk::ui
