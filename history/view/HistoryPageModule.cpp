// The History page as a module of its own: the window loads it when the History tab is first
// shown, so that a user who never opens the tab does not map the plotting library.
#include "history/view/HistoryPage.h"

extern "C" Q_DECL_EXPORT QWidget* KoldanCreateHistoryPage(koldan::history::HistoryStore* store,
                                                          QWidget* parent)
{
    return new koldan::history::HistoryPage(*store, parent);
}
