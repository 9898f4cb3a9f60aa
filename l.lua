wrk.method = "POST"
wrk.body = "f=l&pid="
