-- Run twice in one process: each fresh state starts with certificate checks on.
print("ignoring at start", testhost.ignoringSsl())
UrlLoader.ignoreSslErrors()
print("ignoring after the call", testhost.ignoringSsl())
