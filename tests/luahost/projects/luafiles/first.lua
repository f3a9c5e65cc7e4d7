shared = "from first"
print("first")
