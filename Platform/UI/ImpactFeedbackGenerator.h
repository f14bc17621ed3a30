#pragma once
// Haptic impact feedback. This machine has no haptic engine: the generator does nothing but count
// its impacts (platform log "haptics"), so that callers and tests can see them.
namespace UI {

enum class ImpactFeedbackStyle { Light, Medium, Heavy, Soft, Rigid };

class ImpactFeedbackGenerator {
public:
    explicit ImpactFeedbackGenerator(ImpactFeedbackStyle style = ImpactFeedbackStyle::Medium) : style_(style) {}
    ImpactFeedbackStyle style() const { return style_; }
    void prepare() {}
    void impactOccurred();

    // Impacts of every generator since the last reset.
    static int impactCount();
    static void resetCountForTesting();

private:
    ImpactFeedbackStyle style_;
};

} // namespace UI
