/*
 * Switches the shown page in the stacked area and answers the core's stream calls. Button handlers
 * run directly on the UI thread. The IStreamControl methods hand their work to the UI thread
 * through UiBridge::call. currentPage_ and busy_ are atomic because the core reads them from other
 * threads.
 */
#include "app/window/PageSwitcher.h"

#include <QStackedWidget>

#include "device/link/RegisterOps.h"
#include "ui/UiBridge.h"
#include "views/widgets/DataLayout.h"
#include "views/widgets/Demo.h"

namespace {

constexpr int kToggledPages[] = {PAGE_DEMO, PAGE_RAW, PAGE_DIFF, PAGE_OBSERVE};

// This range test must stay in step with the four pages in kToggledPages; both assume PAGE_DEMO to
// PAGE_OBSERVE are consecutive values.
bool IsToggledPage(int page) { return page >= PAGE_DEMO && page <= PAGE_OBSERVE; }

}  // namespace

PageSwitcher::PageSwitcher(Pages pages, QObject* parent) : QObject(parent), pages_(pages) {
  SetStreamControl(this);
}

PageSwitcher::~PageSwitcher() {
  // The registration is cleared only while it still points here, so a switcher registered later
  // stays in place.
  if (&StreamControl() == this) SetStreamControl(nullptr);
}

QWidget* PageSwitcher::PageWidget(int page) const {
  if (page == PAGE_DEMO) return pages_.demo;
  // The test page is not returned here, so OnPageButton ignores it.
  return DataLayout(page);
}

CDataLayout* PageSwitcher::DataLayout(int page) const {
  switch (page) {
    case PAGE_RAW:
      return pages_.raw;
    case PAGE_DIFF:
      return pages_.diff;
    case PAGE_OBSERVE:
      return pages_.observe;
    default:
      return nullptr;
  }
}

bool PageSwitcher::IsPageStopped(int page) const {
  // A page that was never given counts as stopped.
  if (page == PAGE_DEMO) return pages_.demo == nullptr || pages_.demo->IsStopped();
  const CDataLayout* layout = DataLayout(page);
  return layout == nullptr || layout->IsStopped();
}

void PageSwitcher::MarkStoppedOnUi(int page) {
  if (page == PAGE_DEMO) {
    // The demo's mark is its chain ending; no stop command goes to the chip
    // (the next page starts its own stream, and a removed device has none).
    if (pages_.demo != nullptr) pages_.demo->HaltStream();
  } else if (CDataLayout* layout = DataLayout(page)) {
    layout->SetStopped(true);
  }
}

void PageSwitcher::OnPageButton(int page) {
  if (!IsToggledPage(page) || PageWidget(page) == nullptr) return;
  currentPage_ = page;
  // A press on the running page records it as current and stops its stream. A press on a stopped
  // page goes on to show and start it.
  if (!IsPageStopped(page)) {
    // The running page: its stream ends, the page stays shown.
    if (page == PAGE_DEMO) {
      pages_.demo->StopStream();
    } else {
      DataLayout(page)->StopStream();
    }
    return;
  }
  // All other pages are marked stopped before this one starts, so only one page reads at a time.
  for (int other : kToggledPages) {
    if (other != page) MarkStoppedOnUi(other);
  }
  if (pages_.area != nullptr) pages_.area->setCurrentWidget(PageWidget(page));
  if (page == PAGE_DEMO) {
    // The demo page starts by reading touch data, not through StartStream.
    pages_.demo->ReadTouchData();
  } else {
    DataLayout(page)->StartStream();
  }
}

void PageSwitcher::ShowTestPage() {
  if (pages_.test == nullptr) return;
  StopDataStream();
  // Every data page is marked stopped, so none is left running behind the test page.
  for (int page : kToggledPages) MarkStoppedOnUi(page);
  if (pages_.area != nullptr) pages_.area->setCurrentWidget(pages_.test);
  currentPage_ = PAGE_TEST;
}

void PageSwitcher::HaltAll() {
  for (int page : kToggledPages) MarkStoppedOnUi(page);
}

void PageSwitcher::RestartPage(int page) {
  UiBridge::call([this, page] {
    // Only a stopped page is restarted: OnPageButton on a running page would stop it instead.
    if (IsToggledPage(page) && IsPageStopped(page)) OnPageButton(page);
  });
}

void PageSwitcher::MarkPageStopped(int page) {
  UiBridge::call([this, page] { MarkStoppedOnUi(page); });
}

bool PageSwitcher::StopPageStream(int page) {
  bool wasStreaming = false;
  UiBridge::call([&] {
    CDataLayout* layout = DataLayout(page);
    // The demo page has no data layout, so it gives false, as does a page that is already stopped.
    // true means the page was streaming and is now marked stopped.
    if (layout == nullptr || layout->IsStopped()) return;
    layout->SetStopped(true);
    wasStreaming = true;
  });
  return wasStreaming;
}

void PageSwitcher::RestartPageStream(int page) {
  UiBridge::call([this, page] {
    CDataLayout* layout = DataLayout(page);
    // The stop mark is cleared and one frame is requested to resume the read chain. The demo page
    // is ignored.
    if (layout == nullptr) return;
    layout->SetStopped(false);
    layout->RequestFrame();
  });
}
