#pragma once

namespace nb {

// The answer to NavigationDelegate::decidePolicyForNavigationAction.
enum class NavigationActionPolicy { allow, cancel, download };

// The answer to NavigationDelegate::decidePolicyForNavigationResponse.
enum class NavigationResponsePolicy { allow, cancel, download };

}  // namespace nb
