"""Whether the tests run under tools/sanitize.sh, whose AddressSanitizer changes what memory figures mean."""


def under_address_sanitizer() -> bool:
    with open("/proc/self/maps") as maps:
        return "libasan" in maps.read()
