// A vertical list that recycles its rows: only the rows that fit the view plus one exist; as the list scrolls they
// move and are bound to other entries. Dragged and flung with the mouse or a finger, scrolled by the mouse wheel,
// clamped at both ends.
//
// The list's own object is the viewport (its rectangle); rows are its children, stretched to its width. Give the
// list's object a Graphic that takes presses so a press between rows still scrolls it.
#pragma once
#include <functional>
#include <vector>

#include "platform/EventSystem.h"
#include "platform/Math.h"

namespace kf {

class GameObject;

class ScrollList : public PointerHandler {
public:
    // Fills a freshly made row (an empty UI object, rowHeight tall, as wide as the view) with its pictures and labels.
    std::function<void(GameObject* row)> createRow;
    // Shows entry `entryIndex` in a row; called whenever a row starts showing another entry, and on Refresh().
    std::function<void(GameObject* row, int entryIndex)> bindRow;
    float rowHeight = 100;
    float spacing = 0;
    // A fling goes on through SetCount when set; otherwise a count change stops it.
    bool keepVelocityOnCountChange = false;
    // Fraction of the fling speed left after one second.
    float decelerationRate = 0.135f;
    // Ask the renderer to clip rows to the view (rows outside it are hidden either way).
    bool clip = true;

    [[nodiscard]] bool HandlesDrag() const override { return true; }
    void OnPointerDown(const PointerEvent&) override;
    void OnBeginDrag(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    void OnEndDrag(const PointerEvent& e) override;
    // A notch of the wheel moves the list by one row (stopping a fling); turned away from the player, up the list.
    void OnScroll(const PointerEvent& e, float notches) override;

    // Sets the number of entries; the scroll position is kept where possible (clamped to the new end) and every
    // visible row is bound again.
    void SetCount(int count);
    [[nodiscard]] int Count() const { return count_; }
    // Scrolls so that the entry's row is at the top (or as far as the end allows); stops any fling.
    void ScrollTo(int entryIndex);
    // Binds every visible row again (the entries' contents changed).
    void Refresh();
    // Destroys every row; the next layout makes new ones through createRow (for contents that want rows of their
    // own, such as another category of a list).
    void ReleaseRows();

    // How far the content is scrolled, UI units from the top; 0 .. MaxScroll().
    [[nodiscard]] float ScrollPosition() const { return scroll_; }
    void SetScrollPosition(float position);
    [[nodiscard]] float MaxScroll() const;
    [[nodiscard]] float Velocity() const { return velocity_; }
    [[nodiscard]] bool IsDragging() const { return dragging_; }
    // The rows that exist (shown or hidden), in creation order.
    [[nodiscard]] const std::vector<GameObject*>& Rows() const { return rows_; }
    // The entry a row shows, or -1 when the row is hidden.
    [[nodiscard]] int EntryOf(const GameObject* row) const;
    // Lays the rows out now (also done every frame).
    void Layout(bool rebindAll = false);

protected:
    void OnEnable() override;
    void Update() override;

private:
    [[nodiscard]] float Pitch() const { return rowHeight + spacing; }
    [[nodiscard]] float LocalY(const PointerEvent& e) const;
    void EnsureRows();
    std::vector<GameObject*> rows_;
    std::vector<int> bound_;   // entry shown by each row, -1 when hidden
    std::vector<int> want_;    // Layout's scratch: the entry each row should show (kept, so a frame allocates nothing)
    int count_ = 0;
    float scroll_ = 0;
    float velocity_ = 0;       // UI units per second, positive scrolls towards the end
    bool dragging_ = false;
    float dragLastY_ = 0;
    struct Sample {
        double time;
        float scroll;
    };
    static constexpr double kVelocityWindow = 0.1;
    std::vector<Sample> samples_;   // scroll positions of the drag's recent frames
};

}  // namespace kf
