#pragma once

// How a canvas lets the user navigate, and whether touches also reach its touch delegate.
//
// | mode       | pan                  | pinch | double tap     | touches to the delegate |
// |------------|----------------------|-------|----------------|-------------------------|
// | None       | off                  | off   | off            | yes, undelayed          |
// | Full       | 1 to 2 fingers       | on    | if enabled     | no                      |
// | OneFinger  | from 1 finger        | off   | if enabled     | yes, delayed            |
// | TwoFingers | exactly 2 fingers    | on    | off            | yes, delayed            |
enum class QBNavigationMode : unsigned { None = 0, Full = 1, OneFinger = 2, TwoFingers = 3 };
