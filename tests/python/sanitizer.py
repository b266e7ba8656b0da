"""Whether the tests run under a sanitizer (tools/sanitize.sh, tools/tsan.sh), which changes what memory
figures mean and how much memory a test may take."""


def _runtime_loaded(name: str) -> bool:
    with open("/proc/self/maps") as maps:
        return name in maps.read()


def under_address_sanitizer() -> bool:
    return _runtime_loaded("libasan")


def under_thread_sanitizer() -> bool:
    return _runtime_loaded("libtsan")


def under_sanitizer() -> bool:
    """AddressSanitizer keeps freed blocks in quarantine, ThreadSanitizer in its own allocator's caches: under
    either, resident memory grows without any leak."""
    return under_address_sanitizer() or under_thread_sanitizer()
