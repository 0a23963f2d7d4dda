// A stable sort done a slice at a time, for work that must leave the frame its time (the browser has no threads):
// each Step moves about `work` elements and returns true once the vector is sorted. The order it ends in is the one
// std::stable_sort gives, as a stable order under a strict weak ordering is unique.
#pragma once
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace kf {

template <class T, class Less>
class SlicedSort {
public:
    SlicedSort(std::vector<T>& v, Less less) : v_(v), less_(std::move(less)) {}

    bool Step(size_t work) {
        const size_t n = v_.size();
        if (n <= 1) return true;
        while (work > 0) {
            if (width_ == 0) {   // runs of kRun sorted in place by insertion
                const size_t end = std::min(pos_ + kRun, n);
                for (size_t i = pos_ + 1; i < end; ++i) {
                    T x = std::move(v_[i]);
                    size_t j = i;
                    for (; j > pos_ && less_(x, v_[j - 1]); --j) v_[j] = std::move(v_[j - 1]);
                    v_[j] = std::move(x);
                }
                work = work > kRun * 4 ? work - kRun * 4 : 0;
                pos_ = end;
                if (pos_ >= n) {
                    width_ = kRun;
                    if (width_ >= n) return true;
                    StartPass();
                }
                continue;
            }
            // Merging the pair of runs at pos_: a from the left, b from the right, into buf_ at o.
            const size_t mid = std::min(pos_ + width_, n), hi = std::min(pos_ + 2 * width_, n);
            for (; work > 0 && o_ < hi; --work) {
                if (a_ < mid && (b_ >= hi || !less_(v_[b_], v_[a_]))) buf_[o_++] = std::move(v_[a_++]);
                else buf_[o_++] = std::move(v_[b_++]);
            }
            if (o_ < hi) break;
            pos_ = hi;
            if (pos_ >= n) {
                v_.swap(buf_);
                width_ *= 2;
                if (width_ >= n) {
                    buf_.clear();
                    buf_.shrink_to_fit();
                    return true;
                }
                pos_ = 0;
            }
            a_ = o_ = pos_;
            b_ = std::min(pos_ + width_, n);
        }
        return false;
    }

private:
    static constexpr size_t kRun = 32;
    void StartPass() {
        buf_.resize(v_.size());
        pos_ = a_ = o_ = 0;
        b_ = std::min(width_, v_.size());
    }
    std::vector<T>& v_;
    Less less_;
    std::vector<T> buf_;
    size_t width_ = 0, pos_ = 0, a_ = 0, b_ = 0, o_ = 0;
};

}  // namespace kf
