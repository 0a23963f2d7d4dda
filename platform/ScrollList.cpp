// The recycling list: rows keep their entry while it stays in view (entry i lives in row i mod the row count), so
// scrolling by less than a row rebinds nothing.
#include "platform/ScrollList.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Time.h"

namespace kf {

float ScrollList::MaxScroll() const {
    if (count_ <= 0) return 0;
    const float content = static_cast<float>(count_) * rowHeight + static_cast<float>(count_ - 1) * spacing;
    return std::max(0.f, content - gameObject->Size().y);
}

int ScrollList::EntryOf(const GameObject* row) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i] == row) return bound_[i];
    return -1;
}

void ScrollList::EnsureRows() {
    if (Pitch() <= 0) return;
    const float view = gameObject->Size().y;
    const int needed = std::max(0, static_cast<int>(std::ceil(view / Pitch())) + 1);
    const int wanted = std::min(needed, count_);
    while (static_cast<int>(rows_.size()) < wanted) {
        GameObject* row = gameObject->AddChild(std::to_string(rows_.size()), false);
        row->isUI = true;
        row->rect.anchorMin = {0, 1};
        row->rect.anchorMax = {1, 1};
        row->rect.pivot = {0.5f, 1};
        row->rect.sizeDelta = {0, rowHeight};
        rows_.push_back(row);
        bound_.push_back(-1);
        if (createRow) createRow(row);
    }
}

void ScrollList::Layout(bool rebindAll) {
    if (!gameObject) return;
    EnsureRows();
    scroll_ = std::clamp(scroll_, 0.f, MaxScroll());
    const float view = gameObject->Size().y;
    const int n = static_cast<int>(rows_.size());
    const int first = n > 0 ? static_cast<int>(std::floor(scroll_ / Pitch())) : 0;
    std::vector<int>& want = want_;
    want.assign(static_cast<size_t>(n), -1);
    for (int entry = first; entry < first + n && entry < count_; ++entry) {
        const float top = static_cast<float>(entry) * Pitch() - scroll_;
        if (top >= view || top + rowHeight <= 0) continue;   // wholly outside the view
        want[static_cast<size_t>(entry % n)] = entry;
    }
    for (int i = 0; i < n; ++i) {
        GameObject* row = rows_[static_cast<size_t>(i)];
        const int entry = want[static_cast<size_t>(i)];
        if (entry < 0) {
            row->SetActive(false);
            bound_[static_cast<size_t>(i)] = -1;
            continue;
        }
        row->rect.sizeDelta = {0, rowHeight};
        row->SetAnchoredPosition({0, -(static_cast<float>(entry) * Pitch() - scroll_)});
        row->SetActive(true);
        if (rebindAll || bound_[static_cast<size_t>(i)] != entry) {
            bound_[static_cast<size_t>(i)] = entry;
            row->name = std::to_string(entry);
            if (bindRow) bindRow(row, entry);
        }
    }
}

void ScrollList::SetCount(int count) {
    count_ = std::max(0, count);
    if (!keepVelocityOnCountChange) velocity_ = 0;
    Layout(true);
}

void ScrollList::ScrollTo(int entryIndex) {
    velocity_ = 0;
    scroll_ = static_cast<float>(std::max(0, entryIndex)) * Pitch();
    Layout();
}

void ScrollList::Refresh() { Layout(true); }

void ScrollList::ReleaseRows() {
    for (GameObject* row : rows_) {
        row->SetActive(false);
        row->Destroy();
    }
    rows_.clear();
    bound_.clear();
}

void ScrollList::SetScrollPosition(float position) {
    scroll_ = position;
    Layout();
}

void ScrollList::OnEnable() { Layout(); }

float ScrollList::LocalY(const PointerEvent& e) const { return gameObject->InverseTransformPoint(e.scenePosition).y; }

void ScrollList::OnPointerDown(const PointerEvent&) { velocity_ = 0; }   // a touch stops a fling

void ScrollList::OnBeginDrag(const PointerEvent& e) {
    dragging_ = true;
    velocity_ = 0;
    // Start from where the press began, so the content follows the finger from the first frame of the drag.
    dragLastY_ = gameObject->InverseTransformPoint(
                     Engine::Current().camera.ScreenToWorldPoint(e.pressScreenPosition)).y;
    samples_.clear();
    samples_.push_back({Time::time(), scroll_});
}

void ScrollList::OnDrag(const PointerEvent& e) {
    const float y = LocalY(e);
    // Moving the finger up moves the content up: further down the list.
    scroll_ = std::clamp(scroll_ + (y - dragLastY_), 0.f, MaxScroll());
    dragLastY_ = y;
    Layout();
}

void ScrollList::OnEndDrag(const PointerEvent&) { dragging_ = false; }

void ScrollList::OnScroll(const PointerEvent&, float notches) {
    if (dragging_) return;   // the finger holding the list has it
    velocity_ = 0;
    scroll_ = std::clamp(scroll_ - notches * Pitch(), 0.f, MaxScroll());
    Layout();
}

void ScrollList::Update() {
    const float dt = Time::deltaTime();
    if (dragging_) {
        // The fling speed is the drag's speed over its last tenth of a second: a finger that stopped before
        // lifting leaves no fling.
        const double now = Time::time();
        samples_.push_back({now, scroll_});
        std::erase_if(samples_, [now](const Sample& s) { return now - s.time > kVelocityWindow + 1e-6; });
        const Sample& oldest = samples_.front();
        velocity_ = now > oldest.time ? static_cast<float>((scroll_ - oldest.scroll) / (now - oldest.time)) : 0.f;
    } else if (velocity_ != 0) {
        velocity_ *= std::pow(decelerationRate, dt);
        if (std::abs(velocity_) < 1.f) velocity_ = 0;
        const float next = scroll_ + velocity_ * dt;
        scroll_ = std::clamp(next, 0.f, MaxScroll());
        if (scroll_ != next) velocity_ = 0;   // hit an end
    }
    Layout();
}

}  // namespace kf
