print("first from", (io.open("first.lua") and "resource"))
