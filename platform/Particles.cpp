// The particle simulation: ageing, motion under gravity, expiry, emission by rate and bursts, and the looks of a
// particle over its life.
#include "platform/Particles.h"

#include <algorithm>
#include <cmath>

#include "platform/GameObject.h"
#include "platform/Random.h"
#include "platform/Time.h"

namespace kf {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.f;
// Float frame times that add up to a lifetime or a pass count as reaching it.
constexpr float kTimeSlack = 1e-5f;
}  // namespace

float ParticleRange::Draw() const { return min == max ? min : Random::Range(std::min(min, max), std::max(min, max)); }

void ParticleSystem::Play() {
    if (paused_) {
        paused_ = false;
        if (playing_) return;   // resumes where it was
    }
    if (playing_) return;
    playing_ = true;
    passTime_ = 0;
    emitCarry_ = 0;
}

void ParticleSystem::Stop() {
    playing_ = false;
    paused_ = false;
}

void ParticleSystem::Pause() {
    if (playing_ || !particles_.empty()) paused_ = true;
}

void ParticleSystem::Clear() { particles_.clear(); }

void ParticleSystem::OnEnable() {
    if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
    // An inactive effect holds nothing: the next activation starts it clean.
    particles_.clear();
    playing_ = false;
    paused_ = false;
}

void ParticleSystem::Update() { Simulate(Time::deltaTime()); }

void ParticleSystem::Simulate(float dt) {
    if (paused_ || dt <= 0) return;
    // Age and move; drop the expired ones in place, keeping the others' order (the draw order).
    size_t kept = 0;
    for (size_t i = 0; i < particles_.size(); ++i) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime - kTimeSlack) continue;
        p.velocity.y -= gravity * dt;
        p.position += p.velocity * dt;
        p.rotation += p.spin * dt;
        if (kept != i) particles_[kept] = p;
        ++kept;
    }
    particles_.resize(kept);
    if (!playing_) return;

    // The pass's timeline: bursts whose time falls in this step, the rate over the emitting part of it.
    float remaining = dt;
    const float pass = std::max(duration, 1e-3f);
    while (remaining > 0 && playing_) {
        const float t0 = passTime_;
        const float step = std::min(remaining, pass - t0);
        const float t1 = t0 + step;
        const bool passEnds = t1 >= pass - kTimeSlack;
        if (emissionEnabled) {
            for (const Burst& b : bursts)
                if (b.time >= t0 - kTimeSlack && (b.time < t1 - kTimeSlack || (passEnds && b.time < pass))) Emit(b.count);
            emitCarry_ += static_cast<double>(rateOverTime) * step;
            // Float frame times that add up to a whole particle count as reaching it.
            const double whole = std::floor(emitCarry_ + 1e-4);
            if (whole >= 1) {
                emitCarry_ -= whole;
                Emit(static_cast<int>(whole));
            }
        }
        remaining -= step;
        passTime_ = t1;
        if (passEnds) {
            if (looping) {
                passTime_ = 0;
            } else {
                passTime_ = pass;
                playing_ = false;
            }
        }
    }
}

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count && particles_.size() < maxParticles; ++i) {
        Particle p;
        if (shapeRadius > 0) p.position = Random::InsideUnitCircle() * shapeRadius;
        const float half = spreadDegrees / 2;
        const float angle = (directionDegrees + (half > 0 ? Random::Range(-half, half) : 0.f)) * kDegToRad;
        const float speed = startSpeed.Draw();
        p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
        p.lifetime = std::max(startLifetime.Draw(), 1e-3f);
        p.startSize = startSize.Draw();
        p.rotation = startRotation.Draw();
        p.spin = angularVelocity.Draw();
        p.startColor = startColors.empty() ? startColor
                                           : startColors[static_cast<size_t>(Random::Range(0, static_cast<int>(startColors.size())))];
        particles_.push_back(p);
        ++emitted_;
    }
}

float ParticleSystem::SizeOf(const Particle& p) const {
    const float t = Clamp01(p.age / p.lifetime);
    return p.startSize * (sizeOverLife.min + (sizeOverLife.max - sizeOverLife.min) * t);
}

Color ParticleSystem::ColorOf(const Particle& p) const {
    Color over = Color::White();
    if (!colorOverLife.empty()) {
        const float t = Clamp01(p.age / p.lifetime);
        over = colorOverLife.front().color;
        for (size_t i = 1; i < colorOverLife.size(); ++i) {
            const ParticleColorKey& a = colorOverLife[i - 1];
            const ParticleColorKey& b = colorOverLife[i];
            if (t <= a.time) break;
            if (t >= b.time) {
                over = b.color;
                continue;
            }
            over = Color::Lerp(a.color, b.color, (t - a.time) / std::max(b.time - a.time, 1e-6f));
            break;
        }
    }
    const ParticleSheetAnimation& a = textureSheetAnimation;
    if (a.enabled && !a.rows.empty() && !a.rowColors.empty()) {
        const int row = std::clamp(a.rowIndex, 0, static_cast<int>(a.rows.size()) - 1);
        if (static_cast<size_t>(row) < a.rowColors.size()) {
            const Color& t = a.rowColors[static_cast<size_t>(row)];
            over = {over.r * t.r, over.g * t.g, over.b * t.b, over.a * t.a};
        }
    }
    const Color& s = p.startColor;
    return {s.r * over.r, s.g * over.g, s.b * over.b, s.a * over.a};
}

Sprite ParticleSystem::SpriteOf(const Particle& p) const {
    const ParticleSheetAnimation& a = textureSheetAnimation;
    if (!a.enabled || a.rows.empty()) return sprite;
    // A row past the sheet shows its last row rather than nothing.
    const size_t row = static_cast<size_t>(std::clamp(a.rowIndex, 0, static_cast<int>(a.rows.size()) - 1));
    const auto& frames = a.rows[row];
    if (frames.empty()) return sprite;
    const float t = Clamp01(p.age / p.lifetime) * std::max(a.cycles, 0.f);
    const size_t n = frames.size();
    const size_t i = static_cast<size_t>(std::floor((t - std::floor(t)) * static_cast<float>(n)));
    return frames[std::min(i, n - 1)];
}

}  // namespace kf
